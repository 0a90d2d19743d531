// The bus scanner's application object and its About dialog.
#pragma once

#include "platform/classlib/gui/gui.h"

class CBusquillApp : public CWinApp {
public:
    CBusquillApp();

    BOOL InitInstance() override;

    afx_msg void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
public:
    CAboutDlg();

    BOOL OnInitDialog() override;

    // The dialog font in regular weight, made once per process from the first dialog's font.
    static CFont* RegularFont(CFont* pDialogFont);

protected:
    DECLARE_MESSAGE_MAP()
};
