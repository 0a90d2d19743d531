// The Close Session dialog: one fixation of the selected recorder's open session, as CD-ROM,
// CD-ROM XA or CD-DA, with or without finalizing the disc.
#pragma once

#include "platform/classlib/gui/gui.h"

class CCloseSessionDlg : public CDialog {
public:
    explicit CCloseSessionDlg(CWnd* pParent = nullptr);

    int m_nFinalize = 0;
    CComboBox m_cbFormat;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};
