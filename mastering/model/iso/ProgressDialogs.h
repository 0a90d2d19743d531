// The modeless progress dialogs of validation ("Validating CD Image", resource 120) and of the
// real image file ("Creating Real CD Image", dialog 115). Without a display their windows are not
// shown but the operations run the same, so layouts are validated and images built headless.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "platform/classlib/core/classlib.h"

#include <functional>
#include <memory>

class CWnd;

class CProgressDlg : public CLayoutProgress {
public:
    explicit CProgressDlg(CWnd* pParent);
    virtual ~CProgressDlg();

    void SetTitle(LPCSTR pszTitle);
    // A bar and "%d%%".
    void SetPercent(DWORD nDone, DWORD nTotal);
    int GetPercent() const { return m_nPercent; }
    CString GetTitle() const { return m_strTitle; }
    void DestroyWindow();

    // CLayoutProgress
    virtual CWnd* GetProgressWindow();
    virtual void SetProgress(DWORD nDone, DWORD nTotal) { SetPercent(nDone, nTotal); }

private:
    struct Window;
    std::unique_ptr<Window> m_pWindow;
    CString m_strTitle;
    int m_nPercent;
};

class CImageProgressDlg {
public:
    explicit CImageProgressDlg(CWnd* pParent);
    ~CImageProgressDlg();

    void SetFromText(const CString& strFrom);
    void SetToText(const CString& strTo);
    // Nothing for a total of 0; else min(done, total) × 100 / total, shown when it changed.
    void SetProgress(DWORD nDone, DWORD nTotal);
    int GetPercent() const { return m_nPercent; }
    CString GetFromText() const { return m_strFrom; }
    CString GetToText() const { return m_strTo; }
    CWnd* GetProgressWindow();
    void DestroyWindow();

    // 0 until the user presses Cancel, then 1.
    BOOL m_bCancel;

    // Called after each change of the shown percentage, so that a test can act as the user at
    // a point of the run (press Cancel, look at the texts).
    typedef std::function<void(CImageProgressDlg& dlg)> Observer;
    static void SetObserver(Observer fn);

private:
    struct Window;
    std::unique_ptr<Window> m_pWindow;
    CString m_strFrom, m_strTo;
    int m_nPercent;
};
