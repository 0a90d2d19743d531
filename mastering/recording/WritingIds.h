// Identifiers of the disc-making engine's resources (mastering/res/writing.vxr): the Writing
// disc in progress dialog, the track error prompt and the texts of the runs; the CD kind icons
// are the recording engine's.
// Message boxes use the string's number as their help context.
#pragma once

// Strings.
#define IDS_WRITE_FILE_IO_ERROR 36
#define IDS_DISC_TOO_SMALL 143
#define IDS_OPEN_SOURCE_FAILED 167
#define IDS_TOO_MANY_TRACKS 185
#define IDS_MODE_RECORDING 208
#define IDS_MODE_SIMULATION 209
#define IDS_WRITING_TOC 211
#define IDS_WRITING_AUDIO_TRACK 214
#define IDS_POSTING_TIME_OUT 216
#define IDS_TEMP_TOO_SMALL 218
#define IDS_DONE_WITH_ERRORS 219
#define IDS_FILE_SIZE_CHANGED 220
#define IDS_COPYING_AUDIO 256
#define IDS_COPYING_BLOCK 257
#define IDS_CANNOT_WRITE_AUDIO_TRACK 259
#define IDS_INSERT_SOURCE_CD 264
#define IDS_FAILED_TO_WRITE_TRACK 265
#define IDS_PREPARING_DATA_TRACK 277
#define IDS_WRITING_DATA_TRACK 278
#define IDS_DATA_TRACK_N 279
#define IDS_N_BLOCKS 280
#define IDS_USER_ABORTED 286
#define IDS_PRESS_ESC 309
#define IDS_WRONG_DATA_MODE 312
#define IDS_CD_AUDIO_ON_CD 322
#define IDS_WRITE_SUCCESSFUL 567
#define IDS_WRITE_WITH_ERRORS 570
#define IDS_READER_IS_RECORDER 582

// Dialog resources.
#define IDD_TRACK_ERROR 149
#define IDD_WRITE_PROGRESS 32517

// Icons of the CD kinds: an audio CD, a data CD, a mixed-mode CD.
#define IDI_AUDIO_CD 4
#define IDI_DATA_CD 8016
#define IDI_MIXED_CD 8017

// Controls of the Writing disc in progress dialog.
#define IDC_WP_ICON 1319
#define IDC_WP_FILE_NAME 1076
#define IDC_WP_VOLUME_NAME 1305
#define IDC_WP_DATA_TRACKS 1306
#define IDC_WP_AUDIO_TRACKS 1307
#define IDC_WP_TRACK_NAME 1295
#define IDC_WP_TRACK_SIZE 1296
#define IDC_WP_MODE 1247
#define IDC_WP_SPEED 1246
#define IDC_WP_STATUS 1244
#define IDC_WP_TOTAL_LABEL 1137
#define IDC_WP_TOTAL_TIME 1117
#define IDC_WP_REMAINING_LABEL 1138
#define IDC_WP_REMAINING_TIME 1118
#define IDC_WP_PROCESSING 1255
#define IDC_WP_PROGRESS 1010
#define IDC_WP_PERCENT 1019
#define IDC_WP_VIEW_ERRORS 1249

// The track error prompt's message.
#define IDC_TRACK_ERROR_TEXT 1298
#define IDC_TRACK_ERROR_ICON 2045
