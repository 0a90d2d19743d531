// The mastering program's settings, its recorder model table and the two words that the
// multi-item operations on the layout share. The program's application object derives from
// CVEXMARASettings (besides the class library's application class), so that the layout model,
// the recording engine and the shell reach one set of values.
#pragma once

#include "platform/classlib/core/classlib.h"

#include <type_traits>

// The settings key; an installer creates it, the program never does.
#define VEXMARA_SETTINGS_KEY "SOFTWARE\\ORV\\ORV Vexmara Pro"

// One supported recorder model.
struct RECORDER_MODEL {
    char modelName[33];
    char vendor[9];
    char product[17];
    DWORD defaultSpeed;
    DWORD readBufferSize[4];   // 1X, 2X, 4X, 6X; 0 = speed not offered
    DWORD writeBufferSize[4];
};

// Room for 100 models and the end row (empty model name).
constexpr int kRecorderModelRows = 100;
extern RECORDER_MODEL g_RecorderModels[kRecorderModelRows + 1];
// Puts the eleven built-in rows back (the program starts with them).
void ResetRecorderModelTable();

class CVEXMARASettings {
public:
    CVEXMARASettings();
    virtual ~CVEXMARASettings();

    // Reads every value of the settings key, writing the default of each missing one back.
    BOOL LoadSettings();
    BOOL SaveGeneralSettings(BOOL bUseSystemTemp, const CString& strTempDir, BOOL bCopyFromRemovable,
                             BOOL bUseLogFile, const CString& strLogFileName, DWORD nSmallFileThresholdKB,
                             BOOL bSCSIAsync);
    BOOL SaveConfirmationSettings(BOOL bFileDelete, BOOL bDirectoryDelete, BOOL bFileReplace, BOOL bMouseAction);
    BOOL SaveReaderSetting(int nFlag, int nAdapter, int nTarget, int nLun);
    BOOL SaveRecorderSetting(int nAdapter, int nTarget, int nLun);
    BOOL SaveModelSettings(const RECORDER_MODEL& row);
    // From a recorder record: anything with modelName, defaultSpeed, readBufferSize[4] and
    // writeBufferSize[4] (the recording engine's RECORDER_INFO).
    template <class Recorder>
        requires(!std::is_pointer_v<Recorder>)
    BOOL SaveRecorderModelSettings(const Recorder& r)
    {
        return SaveModelValues(r.modelName, r.defaultSpeed, r.readBufferSize, r.writeBufferSize);
    }
    template <class Recorder>
    BOOL SaveRecorderModelSettings(const Recorder* r) { return r && SaveRecorderModelSettings(*r); }
    template <class Recorder>
        requires(!std::is_pointer_v<Recorder>)
    BOOL UpdateModelTable(const Recorder& r)
    {
        return UpdateModelValues(r.modelName, r.defaultSpeed, r.readBufferSize, r.writeBufferSize);
    }
    template <class Recorder>
    BOOL UpdateModelTable(const Recorder* r) { return r && UpdateModelTable(*r); }
    BOOL SaveModelValues(LPCSTR pszModelName, DWORD nDefaultSpeed, const DWORD* pRead, const DWORD* pWrite);
    BOOL UpdateModelValues(LPCSTR pszModelName, DWORD nDefaultSpeed, const DWORD* pRead, const DWORD* pWrite);

    void GetDefaultRecorder(int& nAdapter, int& nTarget, int& nLun) const;
    void SetDefaultRecorder(int nAdapter, int nTarget, int nLun);
    void GetDefaultReader(int& nAdapter, int& nTarget, int& nLun) const;
    void SetDefaultReader(int nAdapter, int nTarget, int nLun);

    // The folder for temporary files, created when missing. The buffer form copies it only
    // when it fits (with its terminating zero) and returns FALSE otherwise.
    CString GetTempDir();
    BOOL GetTempDir(char* pszBuffer, unsigned nSize);
    CString GetLogFileName() const { return m_strLogFileName; }

    // The multi-item operation under way.
    int m_nNodeOpResult;
    int m_nReplaceAnswer;

    // Device addresses.
    int m_nRecorderAdapter, m_nRecorderTarget, m_nRecorderLun;
    int m_bReaderSelected;
    int m_nReaderAdapter, m_nReaderTarget, m_nReaderLun;

    // Settings.
    BOOL m_bConfirmFileDelete;
    BOOL m_bConfirmDirectoryDelete;
    BOOL m_bConfirmFileReplace;
    BOOL m_bConfirmMouseAction;
    BOOL m_bUseLogFile;
    CString m_strLogFileName;
    BOOL m_bUseSystemTemp;
    CString m_strTempDir;
    BOOL m_bCopyFromRemovable;
    DWORD m_nSmallFileThresholdKB;
    BOOL m_bSCSIAsync;
};

// The settings of the running program: the last constructed CVEXMARASettings that still lives.
CVEXMARASettings* GetVexmaraSettings();
