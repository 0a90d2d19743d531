// Resource identifiers of the copy program.
#pragma once

#define IDR_MAINFRAME 128

// Commands of the main menu (the standard ones come from the class library).
#define ID_SOURCE_RESCAN 32780
#define ID_SOURCE_CD_INFO 32781
#define ID_TARGET_COPY 32782
#define ID_SOURCE_TEST_SPEED 32784
#define ID_VIEW_LOG_FILE 32786
#define ID_TARGET_EJECT 32788
