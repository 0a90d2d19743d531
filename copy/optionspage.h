// The Options page (the temporary folder, the copy log, ignoring the source's medium errors:
// each change written at once) and the Copy CD options dialog run for every copy.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/gui/gui.h"

class CGeneralPage : public CPropertyPage {
    DECLARE_DYNAMIC(CGeneralPage)
public:
    CGeneralPage();
    ~CGeneralPage() override;

    // What the user typed into the two boxes becomes the settings (the Copy command's first
    // step). The folder box shows the system's folder while Use System TEMP is checked: then
    // the user's own folder is left as it is.
    void StoreEditedPaths();

    BOOL OnInitDialog() override;

    afx_msg void OnUseSystemTemp();
    afx_msg void OnUseLogFile();
    afx_msg void OnBrowseTemp();
    afx_msg void OnBrowseLog();
    afx_msg void OnIgnoreErrors();

protected:
    void EnableLogControls();
    void EnableTempControls();
    DECLARE_MESSAGE_MAP()
};

class CCopyOptionsDlg : public CDialog {
public:
    explicit CCopyOptionsDlg(CWnd* pParent = nullptr);
    ~CCopyOptionsDlg() override;

    // In and out
    int m_bFinalize = 0;
    int m_bThroughDisk = 1;
    UINT m_nCopies = 0;
    int m_bStopOnError = 1;
    int m_bCDG = 0;
    // In
    READER_DISC_INFO* m_pSource = nullptr;
    int m_bSourceIsDrive = 0;
    int m_bTargetIsWriters = 0;
    // Out
    int m_nSpeed = 0;
    int m_nWriteMethod = 0;
    int m_nCopyMode = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

protected:
    void ApplyWriteMethodRule();
    afx_msg void OnMethodChanged();
    afx_msg void OnHelpButton();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
