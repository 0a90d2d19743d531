// Resource identifiers of the audio track pages, the import sheet, the forms of the data track,
// the search window and the CD position editor (mastering/res/audio.vxr).
#pragma once

// Dialogs.
#define IDD_SEARCH 13
#define IDD_FILE_MOVE 114
#define IDD_AUDIO_TO_WAVE 148
#define IDD_PAGE_WAVE 154
#define IDD_PAGE_CDDA 160
#define IDD_FILE_POSITION 172
#define IDD_PAGE_AUDIO_PROP 32519

// Pictures.
#define IDI_FOLDER_CLOSED 134
#define IDI_DRIVE 135
#define IDI_DOCUMENT 136
#define IDI_WAVE_TRACK 173
#define IDI_CD_TRACK 177
#define IDI_FOLDER_OPEN 183

// Controls of the Volume Info form's dates and times.
#define IDC_VOL_CREATION_DATE 112
#define IDC_VOL_MODIFICATION_DATE 113
#define IDC_VOL_EXPIRATION_DATE 114
#define IDC_VOL_EFFECTIVE_DATE 115
#define IDC_VOL_CREATION_TIME 117
#define IDC_VOL_MODIFICATION_TIME 118
#define IDC_VOL_EXPIRATION_TIME 119
#define IDC_VOL_EFFECTIVE_TIME 120

// Controls of the Wave page.
#define IDC_WAVE_LOOK_IN 1068
#define IDC_WAVE_LIST 1025
#define IDC_WAVE_BROWSE 1031
#define IDC_AUDIO_ADD 1084
#define IDC_AUDIO_PLAY 1152
#define IDC_AUDIO_STOP 1153

// Controls of the CD Audio page.
#define IDC_CDDA_CD_TITLE 1286
#define IDC_CDDA_TRACK_TITLE 1129
#define IDC_CDDA_LIST 1055
#define IDC_CDDA_REFRESH 1389
#define IDC_CDDA_EJECT 1390

// Controls of the Track Properties page.
#define IDC_TRACK_ICON 1088
#define IDC_TRACK_TITLE 1129
#define IDC_TRACK_NUMBER 1130
#define IDC_TRACK_SOURCE 1127

// Controls of the copy of a CD track to a WAVE file.
#define IDC_A2W_CD_TITLE 1294
#define IDC_A2W_TRACK_NAME 1295
#define IDC_A2W_WAVE_FILE 1296
#define IDC_A2W_STATUS 1215
#define IDC_A2W_PROGRESS 1010
#define IDC_A2W_PERCENT 1019

// Controls of the track delete question.

// Controls of the Search dialog.
#define IDC_SEARCH_SUBDIRS 232
#define IDC_SEARCH_FOR 201
#define IDC_SEARCH_FROM 101

// Controls of the CD position editor and its move question.
#define IDC_POS_FOLDERS 1147
#define IDC_POS_LIST0 1075
#define IDC_POS_LIST1 1079
#define IDC_POS_LIST2 1078
#define IDC_POS_SELECT 1076
#define IDC_POS_HELP 1065
#define IDC_MOVE_PROMPT 1032
#define IDC_MOVE_ICON 1033
#define IDC_MOVE_BEFORE 1030
#define IDC_MOVE_AFTER 1031

// Strings with the numbers the help contexts know.
#define IDS_MOVE_NEXT_TO 59
#define IDS_PRIORITY_FASTEST 164
#define IDS_PRIORITY_FASTER 165
#define IDS_PRIORITY_NORMAL 166
#define IDS_MOVE_IN_POSITION 189
#define IDS_CD_TITLE_REQUIRED 229
#define IDS_COPYING_BLOCK 257
#define IDS_INVALID_DATE 283
#define IDS_INVALID_TIME 284
#define IDS_NOTHING_SELECTED 287
#define IDS_TYPE_CDROM 345
#define IDS_TYPE_CDROM_XA 346
#define IDS_TRACK_PROPERTIES 361
#define IDS_NO_AUDIO_READER 364
// Strings of this program that the older releases did not number.
#define IDS_IMPORT_AUDIO_FILES 9751
#define IDS_NOT_CD_AUDIO 9752
#define IDS_MOVE_TRACKS 9753
#define IDS_UNLINK_WAVE 9754
#define IDS_TOTAL_TRACKS 9755
#define IDS_TRACK_REFUSED 9756
#define IDS_CONFIRM_TRACK_DELETE 9757
#define IDS_DELETE_TRACK_LABEL 9758
#define IDS_IMPORT_AUDIO_TRACKS 9759
#define IDS_RAW_DATA 9760
#define IDS_AUDIO_TO_WAVE 9762

// Help contexts.
#define HIDC_TRACK_PROPERTIES 5506
#define HIDC_SEARCH 5530
#define HIDC_FILE_POSITION 5537
#define HIDC_IMPORT_WAVE 5540
#define HIDC_IMPORT_CDDA 5541
