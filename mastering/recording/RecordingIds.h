// Identifiers of the recording engine's resources (mastering/res/recording.vxr): its dialogs and
// their controls and the string table entries of its messages.
#pragma once

// Strings: the session-close caption, the error list's file dialog.
#define IDS_CLOSING_SESSION 131
#define IDS_LOG_FILTER 206
#define IDS_TXT_EXTENSION 268

// Write Disc, Close Session and Import Session.
#define IDS_FOLDER_NOT_FOUND 72
#define IDS_CLOSE_SESSION_DONE 132
#define IDS_DISC_UNRECORDABLE 141
#define IDS_DISC_FULL 143
#define IDS_TOO_MANY_TRACKS 185
#define IDS_DAO_NEEDS_BLANK 199
#define IDS_CONFIRM_DAO_WRITE 200
#define IDS_IMAGE_NEEDS_BLANK 201
#define IDS_NO_RECORDER_SIMULATE 215
#define IDS_SESSION_NOT_DATA 222
#define IDS_ABORT_IMPORT 223
#define IDS_INSERT_DESTINATION 225
#define IDS_ENTER_DISC_NAME 226
#define IDS_NEXT_COPY 285
#define IDS_SESSION_LINE 568
#define IDS_CONFIRM_WRITE 572
// Texts of this program that the older releases did not have.
#define IDS_SESSION_DAMAGED 9201
#define IDS_NO_NEXT_WRITABLE 9202

// ASPI status texts.
#define IDS_SRB_ABORTED 402
#define IDS_SRB_ABORT_FAILED 403
#define IDS_SRB_ERROR 404
#define IDS_SRB_INVALID_COMMAND 405
#define IDS_SRB_INVALID_ADAPTER 406
#define IDS_SRB_NO_DEVICE 407
#define IDS_SRB_INVALID_SRB 408
#define IDS_SRB_FAILED_INIT 412
#define IDS_SRB_BUSY 413
#define IDS_SRB_BUFFER_TOO_BIG 414
#define IDS_SRB_UNKNOWN_STATUS 415

// Sense key texts, 418-429, and the one for keys without a text of their own.
#define IDS_SENSE_KEY_FIRST 418
#define IDS_SENSE_KEY_UNKNOWN 430

// Additional sense code texts run from 431 to 551; 500 is the one for codes no table lists.
#define IDS_ASC_UNKNOWN 500

// Dialog resources.
#define IDD_PLEASE_WAIT 119
#define IDD_WRITE_DISC 126
#define IDD_CLOSE_SESSION 127
#define IDD_IMPORT_SESSION 141
#define IDD_SCSI_MESSAGE 136
#define IDD_NO_RECORDER 140
#define IDD_MULTISESSION_WARNING 164
#define IDD_WRITE_ERRORS 2003
#define IDD_CHECK_DISC 2004

// Icons of the CD kinds.
#define IDI_CD_AUDIO 4
#define IDI_CD_DATA 8016
#define IDI_CD_MIXED 8017
#define IDI_CD_AUDIO_DATA 8020

// Controls.
#define IDC_SCSI_MESSAGE_TEXT 1143
#define IDC_NO_RECORDER_ICON 1144
#define IDC_MULTISESSION_ICON 1145
#define IDC_ERROR_LIST 1250
#define IDC_WRITE_ERRORS_ICON 1251
#define IDC_ERRORS_SAVE_AS 2037
#define IDC_CHECK_DISC_TEXT 2043
#define IDC_SCSI_MESSAGE_ICON 2044

// Write Disc.
#define IDC_WD_FILE_NAME 1005
#define IDC_WD_SPEED 1015
#define IDC_WD_METHOD 1016
#define IDC_WD_CHANGE 1017
#define IDC_WD_FORMAT 1018
#define IDC_WD_CLOSE_SESSION 1080
#define IDC_WD_FINALIZE 1085
#define IDC_WD_DISC_INFO 1086
#define IDC_WD_SIMULATE 1087
#define IDC_WD_WRITE 1088
#define IDC_WD_RECORDER 1160
#define IDC_WD_KEEP_ORDER 1254
#define IDC_WD_SINGLE_TRACK 1304
#define IDC_WD_VOLUME_NAME 1305
#define IDC_WD_ICON 1319
#define IDC_WD_COPIES 1320
#define IDC_WD_EJECT 1321

// Import Session.
#define IDC_IS_OVERWRITE_NEWER 1089
#define IDC_IS_OVERWRITE_ALWAYS 1090
#define IDC_IS_OVERWRITE_NEVER 1091
#define IDC_IS_OVERWRITE_PROMPT 1092
#define IDC_IS_SESSIONS 1272
#define IDC_IS_DISC_NAME 1274
#define IDC_IS_STATUS 1278
#define IDC_IS_REFRESH 1389
