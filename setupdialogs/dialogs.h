// The installer's dialogs.
#pragma once

#include "platform/classlib/gui/gui.h"

// Has no button handlers of its own: OK and Cancel end it through CDialog, with IDOK or IDCANCEL
// as the result.
class CAgreementDlg : public CDialog {
public:
    explicit CAgreementDlg(CWnd* pParent);
    BOOL OnInitDialog() override;

    CEdit m_agreement;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    DECLARE_MESSAGE_MAP()
};

class CNameEntryDlg : public CDialog {
public:
    CNameEntryDlg(CWnd* pParent, const CString& user, const CString& company);
    BOOL OnInitDialog() override;

    // The names to show at the start and, after DoModal, the last texts of the boxes, whichever
    // way the dialog was closed.
    CString m_strUser;
    CString m_strCompany;

protected:
    afx_msg void OnNameChange();
    afx_msg void OnNext();
    afx_msg void OnBack();
    afx_msg void OnCancelSetup();
    afx_msg void OnPaint();
    // Works from the two members, not from the boxes, so they must be brought up to date first.
    void UpdateNextButton();
    DECLARE_MESSAGE_MAP()
};

class CExitSetupDlg : public CDialog {
public:
    explicit CExitSetupDlg(CWnd* pParent);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnResume();
    afx_msg void OnExitSetup();
    DECLARE_MESSAGE_MAP()
};

// Its one button ends it with IDC_CANCEL_SETUP, the same identifier that means leaving in the exit
// dialog.
class CSetupDoneDlg : public CDialog {
public:
    explicit CSetupDoneDlg(CWnd* pParent);
    BOOL OnInitDialog() override;

protected:
    afx_msg void OnFinished();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

// The etched edges that the banner and the separator get: a frame around a rectangle, or a line
// along its top.
enum EtchForm { ETCH_FRAME, ETCH_LINE };
void DrawEtchedLine(CDC* pDC, const CRect& rect, EtchForm form);
