// Identifiers of the layout model's resources (mastering/res/model.vxr): its dialogs and their
// controls and the string table entries of its messages. Message boxes use the string's number
// as their help context.
#pragma once

// Strings.
#define IDS_OUT_OF_MEMORY 30
#define IDS_FAILED_CREATE_TREE 33
#define IDS_NON_D_CHARACTER 40
#define IDS_NON_A_CHARACTER 41
#define IDS_INVALID_ISO_DIRNAME 51
#define IDS_INVALID_ISO_FILENAME 52
#define IDS_MIN_CHARS 54
#define IDS_MAX_DIR_LEVELS 57
#define IDS_CANNOT_CREATE_FILE 69
#define IDS_MAX_TRACKS 70
#define IDS_INVALID_CD_IMAGE 71
#define IDS_SOURCE_NOT_FOUND 83
#define IDS_MAX_NODES 106
#define IDS_STEREO 180
#define IDS_MONO 181
#define IDS_CANNOT_PLAY 191
#define IDS_CONFIRM_CANCEL 258
#define IDS_READ_DENIED 295
#define IDS_INVALID_FILENAME_83D 308
#define IDS_INVALID_FILENAME_83 310
#define IDS_CANNOT_IMPORT_SELF 564
#define IDS_MAX_CD_SIZE 583
// Texts of this program that the older releases did not have.
#define IDS_FILE_TOO_LARGE 9101
#define IDS_BAD_LAYOUT_NAME 9102
#define IDS_LAYOUT_TOO_DEEP 9103
#define IDS_CANNOT_SAVE_TOO_DEEP 9104

// Dialog resources.
#define IDD_MOVE 14
#define IDD_CONFIRM_REPLACE 39
#define IDD_CREATE_FOLDER 104
#define IDD_IMPORT_PROGRESS 105
#define IDD_ISO_NAME 109
#define IDD_RENAME 113
#define IDD_TRANSFER_RATE 158

// Controls.
#define IDC_MOVE_TO 103
#define IDC_CURRENT_FOLDER 1000
#define IDC_FOLDER_NAME 1001
#define IDC_IMPORT_FILE 1005
#define IDC_ISO_BAD_NAME 1019
#define IDC_ISO_NEW_NAME 1020
#define IDC_ISO_PROMPT 1021
#define IDC_RENAME_FROM 1028
#define IDC_RENAME_TO 1029
#define IDC_IMPORT_LABEL 1039
#define IDC_MOVE_FROM 1060
#define IDC_TRANSFER_RATE 1333
#define IDC_REPLACE_NEW_PATH 102
#define IDC_REPLACE_OLD_PATH 103
#define IDC_REPLACE_OLD_DETAILS 105
#define IDC_REPLACE_NEW_DETAILS 106
#define IDC_YES_TO_ALL 107
#define IDC_ISO_YES_TO_ALL 1151
#define IDC_REPLACE_ICON 1100
#ifndef IDHELP
#define IDHELP 9
#endif
