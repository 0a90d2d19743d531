// Identifiers of the setup dialogs library's resources, shared by its code and its resources.
#pragma once

#define IDI_SETUP 1
#define IDD_AGREEMENT 132
#define IDD_USER_INFO 1000
#define IDD_EXIT_SETUP 1001
#define IDD_SETUP_DONE 1002
#define IDC_AGREEMENT_TEXT 1004
#define IDC_BANNER 1200
#define IDC_SEPARATOR 1201
#define IDB_BANNER 1202
#define IDC_USER_NAME 301
#define IDC_COMPANY_NAME 302
#define IDC_NEXT 305
#define IDC_CANCEL_SETUP 306
#define IDC_BACK 307
#define IDC_RESUME 308
