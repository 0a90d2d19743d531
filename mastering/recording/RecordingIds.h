// Identifiers of the recording engine's resources (mastering/res/recording.vxr): its dialogs and
// their controls and the string table entries of its messages.
#pragma once

// Strings: the session-close caption, the error list's file dialog.
#define IDS_CLOSING_SESSION 131
#define IDS_LOG_FILTER 206
#define IDS_TXT_EXTENSION 268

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
#define IDD_SCSI_MESSAGE 136
#define IDD_NO_RECORDER 140
#define IDD_MULTISESSION_WARNING 164
#define IDD_WRITE_ERRORS 2003
#define IDD_CHECK_DISC 2004

// Controls.
#define IDC_SCSI_MESSAGE_TEXT 1143
#define IDC_NO_RECORDER_ICON 1144
#define IDC_MULTISESSION_ICON 1145
#define IDC_ERROR_LIST 1250
#define IDC_WRITE_ERRORS_ICON 1251
#define IDC_ERRORS_SAVE_AS 2037
#define IDC_CHECK_DISC_TEXT 2043
#define IDC_SCSI_MESSAGE_ICON 2044
