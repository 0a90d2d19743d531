// Resource identifiers of the layout editor (mastering/res/editor.vxr): the folder tree's and the
// file list's pictures, the Delete, Import Files and Select Files dialogs, the property pages and
// the texts of the editor's messages. Message boxes use the string's number as their help context.
#pragma once

// Pictures.
#define IDB_TREE_FOLDER_CLOSED 132
#define IDB_TREE_FOLDER_OPEN 133
#define IDI_NODE_FOLDER 134
#define IDI_NODE_UP 135
#define IDI_NODE_FILE 136
#define IDI_NODE_FILE_ON_CD 8021

// Dialogs.
#define IDD_CONFIRM_FILE_DELETE 40
#define IDD_CONFIRM_FOLDER_DELETE 41
#define IDD_SELECT_FILES 44
#define IDD_DELETE 111
#define IDD_FILE_PROP 133
#define IDD_DIR_PROP 134
#define IDD_IMPORT_FILES 1547

// Controls of the Delete dialog and the two delete confirmations.
#define IDC_DELETE_TEXT 1003
#define IDC_DELETE_FOLDER 1004
#define IDC_CONFIRM_DELETE_NAME 102
#define IDC_CONFIRM_DELETE_PROMPT 1220
#define IDC_CONFIRM_DELETE_ICON 1221
#define IDC_CONFIRM_YES_TO_ALL 107

// Controls of the Import Files dialog.
#define IDC_IMPORT_LIST 1025
#define IDC_IMPORT_BROWSE 1031
#define IDC_IMPORT_LOOK_IN 1068
#define IDC_IMPORT_ADD 1084
#define IDC_PRIORITY 1105

// Controls of the Select Files dialog.
#define IDC_SELECT_PATTERN 201
#define IDC_SELECT_SELECT 1050
#define IDC_SELECT_DESELECT 6

// Controls of the file and folder property pages.
#define IDC_PROP_READONLY 1040
#define IDC_PROP_ARCHIVE 1041
#define IDC_PROP_SYSTEM 1042
#define IDC_PROP_DOS_NAME 1044
#define IDC_PROP_CONTAINS 1045
#define IDC_PROP_CREATED 1046
#define IDC_PROP_MODIFIED 1047
#define IDC_PROP_ACCESSED 1048
#define IDC_PROP_PATH 1120
#define IDC_PROP_NAME 1121
#define IDC_PROP_SIZE 1123
#define IDC_PROP_POSITION 1124
#define IDC_PROP_HIDDEN 1125
#define IDC_PROP_ICON 1126
#define IDC_PROP_FROM 1127

// Strings.
#define IDS_RENAME_NOT_FOUND 58
#define IDS_UNKNOWN 87
#define IDS_MOVE_INTO_ITSELF 94
#define IDS_COPY_INTO_ITSELF 95
#define IDS_ASK_COPY 97
#define IDS_ASK_MOVE 98
#define IDS_RENAME_EXISTS 99
#define IDS_PRIORITY_FASTEST 164
#define IDS_PRIORITY_FASTER 165
#define IDS_PRIORITY_NORMAL 166
#define IDS_ALREADY_ON_CD 224
#define IDS_NOTHING_SELECTED 287
#define IDS_FILE_PROPERTIES 348
#define IDS_FOLDER_PROPERTIES 349
#define IDS_ASK_IMPORT 552
#define IDS_COPY_FILES 555
#define IDS_MOVE_FILES 556
#define IDS_MOVE_NOT_FOUND 559
#define IDS_MOVE_NO_FOLDER 560
#define IDS_COPY_NOT_FOUND 561
#define IDS_COPY_NO_FOLDER 562
#define IDS_DELETE_NOT_FOUND 563
// The editor's texts that have no number of their own in the older releases.
#define IDS_RENAME_ROOT 9801
#define IDS_FOLDER_EXISTS 9802
#define IDS_DIR_TOTAL 9803
#define IDS_NO_VOLUME_LABEL 9804
#define IDS_COPYING_FILE 9805
#define IDS_MOVING_FILE 9806

// Help topics.
#define HELP_IMPORT_FILES 5522
#define HELP_SELECT_FILES 5531
#define HELP_FILE_PROPERTIES 5521
#define HELP_FOLDER_PROPERTIES 5518
