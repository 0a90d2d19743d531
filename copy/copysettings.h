// The copy program's settings: the four values it shares with the mastering program under the
// main settings key, and its own subkey with the source drive and the six writer entries. Each
// value is written at the moment it changes; nothing is saved at exit.
#pragma once

#include "platform/classlib/core/classlib.h"

#include <string>

// The copy program's own subkey under the main key.
#define FERROW_SUBKEY "Ferrow"
#define FERROW_WRITER_ENTRIES 6

struct FERROW_WRITER_ENTRY {
    int bInUse;
    int nAdapter;
    int nTarget;
    int nLun;
    int nSpeed;
};

class CFerrowSettings {
public:
    CFerrowSettings();

    // 1 when the main key could be opened (its values read, missing ones written with their
    // defaults), 0 otherwise.
    int LoadSettings();
    // `CDDrive`: the source drive's flag, adapter, target and LUN. 0 when the main key cannot be
    // opened, else 1 (also when the subkey is missing and nothing was written).
    int SaveSourceDrive(int flag, int adapter, int target, int lun);
    // "CDWriter1" ... "CDWriter<count>" from the first count entries of the writer table; the
    // entries beyond keep their stored values.
    int SaveWriters(int count);
    int SaveUseLogFile(int value);
    int SaveUseSystemTemp(int value);
    int SaveLogFileName(const CString& name);
    int SaveTempDir(const CString& dir);
    // The folder for temporary files (the system's when UseSystemTemp is set or TempDir is
    // empty), created when missing. Always 1.
    int GetTempDir(CString& out);
    // The system's temporary folder: TMP, else the Windows folder's TEMP.
    static CString SystemTempDir();

    int m_nSourceFlag = 0;
    int m_nSourceAdapter = 0;
    int m_nSourceTarget = 0;
    int m_nSourceLun = 0;
    FERROW_WRITER_ENTRY m_writers[FERROW_WRITER_ENTRIES];
    int m_bUseLogFile = 0;
    CString m_strLogFileName;
    int m_bUseSystemTemp = 0;
    CString m_strTempDir;
};
