// Resource identifiers of the data track code's dialogs.
#pragma once

#define IDD_IMAGE_PROGRESS 115
#define IDD_PROGRESS 120

#define IDC_IMAGE_FROM 1101
#define IDC_IMAGE_TO 1102
#define IDC_PROGRESS_BAR 1103
#define IDC_PROGRESS_PERCENT 1104
