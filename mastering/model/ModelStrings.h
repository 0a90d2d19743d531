// Identifiers of the string table entries the layout model shows. The texts are in
// mastering/res; message boxes use the identifier as their help context.
#pragma once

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
