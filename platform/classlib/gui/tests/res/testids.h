// Identifiers shared by the test resources and the tests.
#pragma once
#define IDD_SAMPLE 100
#define IDC_NAME 1001
#define IDC_ENABLED 1002
#define IDC_LIST (IDC_NAME + 10)
#define IDR_MAIN 2
#define IDS_GREETING 3001
#define ID_TOOL_RED 32771
#define ID_TOOL_BLUE 32772
