// The copy program's application object: the source reader, the writer set and the settings for
// the life of the process, the start-up, View Log File, About and the program's help.
#pragma once

#include "copy/copysettings.h"
#include "copy/sourcereader.h"
#include "copy/writerset.h"
#include "mastering/shell/programstart.h"

class CFerrowApp : public CProgramStartApp {
public:
    CFerrowApp();
    ~CFerrowApp() override;

    // The settings of the shared key and the program's subkey (the source drive numbers, the
    // writer table, the log and the temporary folder).
    int LoadSettings();
    int SaveSourceDrive();
    int SaveWriters();
    int SaveUseLogFile(int value) { return m_settings.SaveUseLogFile(value); }
    int SaveUseSystemTemp(int value) { return m_settings.SaveUseSystemTemp(value); }
    int SaveLogFileName(const CString& name) { return m_settings.SaveLogFileName(name); }
    int SaveTempDir(const CString& dir) { return m_settings.SaveTempDir(dir); }
    int GetTempDir(CString& out) { return m_settings.GetTempDir(out); }
    // 1 when the source reader is also a writer of the set.
    int IsSourceAlsoWriter();

    void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT) override;

    afx_msg void OnViewLogFile();
    afx_msg void OnAppAbout();

    CFerrowSettings m_settings;
    CReader m_reader;
    CRecorder m_recorder;
    // The source holds audio with subcode (CD+G): audio goes in 2448-byte blocks.
    int m_bCDGSource = 0;

protected:
    BOOL BeforeSettings() override;
    BOOL ReadSettings() override { return LoadSettings() != 0 ? TRUE : FALSE; }
    BOOL OpenMainWindow() override;
    DECLARE_MESSAGE_MAP()
};

CFerrowApp* FerrowApp();
