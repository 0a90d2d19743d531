// Resource identifiers of the Browse for Folder dialog, which both programs carry.
#pragma once

#define IDD_BROWSE_FOLDER 181
#define IDC_BROWSE_TREE 1136

// The tree's pictures, by role.
#define IDB_BROWSE_FOLDER 132
#define IDB_BROWSE_FOLDER_OPEN 133
#define IDB_BROWSE_FIXED 143
#define IDB_BROWSE_REMOVABLE 105
#define IDB_BROWSE_RAMDISK 273
#define IDB_BROWSE_REMOTE 144
#define IDI_BROWSE_CDROM 8018
// The root item's picture is the program's own computer icon: the copy program's 8017, the
// mastering program's 100.
#define IDI_BROWSE_COMPUTER_COPY 8017
#define IDI_BROWSE_COMPUTER_MASTERING 100
