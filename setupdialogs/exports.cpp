// The exports that show dialogs. Each builds its dialog on the stack over the caller's window and
// keeps nothing between calls.
#include "setupdialogs/dialogs.h"
#include "setupdialogs/userinfo.h"
#include "setupdialogs/welmotte.h"

#include <cstring>

namespace {

CWnd* OwnerOf(HWND owner)
{
    return owner ? CWnd::FromHandle(owner) : nullptr;
}

} // namespace

WELMOTTE_EXPORT int GetAgreement(HWND owner, int, int)
{
    CAgreementDlg dlg(OwnerOf(owner));
    return static_cast<int>(dlg.DoModal());
}

WELMOTTE_EXPORT int GetWelmotte(HWND owner, int maxLength, char* text)
{
    try {
        welmotte::UserInfo info = welmotte::SplitUserInfo(text);
        CNameEntryDlg dlg(OwnerOf(owner), info.user.c_str(), info.company.c_str());
        int result = static_cast<int>(dlg.DoModal());
        info.user = static_cast<LPCTSTR>(dlg.m_strUser);
        info.company = static_cast<LPCTSTR>(dlg.m_strCompany);
        if (text) {
            std::string out = welmotte::ComposeUserInfo(info, static_cast<unsigned>(maxLength) & 0xFFFF);
            std::memcpy(text, out.c_str(), out.size() + 1);
        }
        return result;
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

WELMOTTE_EXPORT int ExitSetup(HWND owner, int, int)
{
    try {
        CExitSetupDlg dlg(OwnerOf(owner));
        return static_cast<int>(dlg.DoModal());
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}

WELMOTTE_EXPORT int FinishSetup(HWND owner, int, int)
{
    try {
        EnableCdromAutoNotify(0, 0, 0);
        CSetupDoneDlg dlg(OwnerOf(owner));
        return static_cast<int>(dlg.DoModal());
    } catch (CException* e) {
        e->Delete();
        return 0;
    }
}
