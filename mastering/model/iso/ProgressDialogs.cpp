#include "mastering/model/iso/ProgressDialogs.h"

namespace {

CImageProgressDlg::Observer g_observer;

int PercentOf(DWORD nDone, DWORD nTotal)
{
    DWORD done = nDone < nTotal ? nDone : nTotal;
    return static_cast<int>(static_cast<ULONGLONG>(done) * 100 / nTotal);
}

} // namespace

struct CProgressDlg::Window {
};

CProgressDlg::CProgressDlg(CWnd* pParent) : m_nPercent(0)
{
}

CProgressDlg::~CProgressDlg()
{
    DestroyWindow();
}

void CProgressDlg::SetTitle(LPCSTR pszTitle)
{
    m_strTitle = pszTitle;
}

void CProgressDlg::SetPercent(DWORD nDone, DWORD nTotal)
{
    if (nTotal == 0)
        return;
    m_nPercent = PercentOf(nDone, nTotal);
}

CWnd* CProgressDlg::GetProgressWindow()
{
    return nullptr;
}

void CProgressDlg::DestroyWindow()
{
    m_pWindow.reset();
}

struct CImageProgressDlg::Window {
};

CImageProgressDlg::CImageProgressDlg(CWnd* pParent) : m_bCancel(FALSE), m_nPercent(-1)
{
}

CImageProgressDlg::~CImageProgressDlg()
{
    DestroyWindow();
}

void CImageProgressDlg::SetFromText(const CString& strFrom)
{
    m_strFrom = strFrom;
}

void CImageProgressDlg::SetToText(const CString& strTo)
{
    m_strTo = strTo;
}

void CImageProgressDlg::SetProgress(DWORD nDone, DWORD nTotal)
{
    if (nTotal == 0)
        return;
    int percent = PercentOf(nDone, nTotal);
    if (percent == m_nPercent)
        return;
    m_nPercent = percent;
    if (g_observer)
        g_observer(*this);
}

CWnd* CImageProgressDlg::GetProgressWindow()
{
    return nullptr;
}

void CImageProgressDlg::DestroyWindow()
{
    m_pWindow.reset();
}

void CImageProgressDlg::SetObserver(Observer fn)
{
    g_observer = std::move(fn);
}
