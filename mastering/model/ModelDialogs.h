// The small dialogs that the layout model and the layout editor open.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"
#include "mastering/model/ModelIds.h"

// Asks whether an existing file of the layout is replaced; returns 6 Yes, 107 Yes to All, 7 No
// or 2 Cancel.
int AskConfirmReplace(const CString& strExistingPath, const CString& strExistingDetails, const CString& strNewPath,
                      const CString& strNewDetails);
// Asks for a level-1 name in place of strBadName; strNewName holds the suggestion and receives
// the answer. Returns 1 Yes, 2 Cancel or 1151 Yes to All.
int AskIsoName(CWnd* pParent, const CString& strBadName, UINT nPrompt, CString& strNewName, BOOL bFolder);

// The modeless "Import Files" progress dialog.
class CImportProgressDlg : public CDialog {
public:
    explicit CImportProgressDlg(CWnd* pParent);
    virtual ~CImportProgressDlg();
    BOOL IsCancelled() const { return m_bCancelled; }
    // Shows the file being imported (static 1005); a test's dialog may count the calls.
    virtual void SetFileText(LPCSTR pszPath);

protected:
    virtual BOOL OnInitDialog();
    virtual void OnCancel();

    BOOL m_bCancelled;
    DECLARE_MESSAGE_MAP()
};

class CCreateFolderDlg : public CDialog {
public:
    CCreateFolderDlg(CDocument* pDoc, CWnd* pParent);
    CString m_strName;
    CString m_strCurrentFolder;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    CEdit m_editName;
    DECLARE_MESSAGE_MAP()
};

class CRenameDlg : public CDialog {
public:
    CRenameDlg(CDocument* pDoc, CWnd* pParent);
    CString m_strCurrentFolder;
    CString m_strFrom;
    CString m_strTo;
    BOOL m_bFolder;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    CEdit m_editTo;
    DECLARE_MESSAGE_MAP()
};

class CMoveDlg : public CDialog {
public:
    explicit CMoveDlg(CWnd* pParent);
    CString m_strCurrentFolder;
    CString m_strTo;
    CString m_strFrom;
    CString m_strCaption;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CIsoNameDlg : public CDialog {
public:
    explicit CIsoNameDlg(CWnd* pParent);
    CString m_strNewName;
    CString m_strBadName;
    CString m_strPrompt;
    BOOL m_bFolder;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    afx_msg void OnNameUpdate();
    afx_msg void OnYesToAll();
    afx_msg void OnHelp();
    CEdit m_editName;
    BOOL m_bHaveValid = FALSE;
    BOOL m_bRestoring = FALSE;
    DECLARE_MESSAGE_MAP()
};

class CConfirmReplaceDlg : public CDialog {
public:
    explicit CConfirmReplaceDlg(CWnd* pParent);
    CString m_strExistingPath;
    CString m_strExistingDetails;
    CString m_strNewPath;
    CString m_strNewDetails;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual BOOL OnInitDialog();
    afx_msg void OnYes();
    afx_msg void OnYesToAll();
    afx_msg void OnNo();
    DECLARE_MESSAGE_MAP()
};

class CTransferRateDlg : public CDialog {
public:
    explicit CTransferRateDlg(CWnd* pParent);
    CString m_strRate;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
};

// Lets a long walk keep its windows alive (nothing happens without a display).
void PumpPendingMessages(CWnd* pDialog);
