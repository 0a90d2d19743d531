// The exports that show dialogs. Each builds its dialog on the stack over the caller's window and
// keeps nothing between calls.
#include "setupdialogs/dialogs.h"
#include "setupdialogs/userinfo.h"
#include "setupdialogs/welmotte.h"

#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// The CWnd may be a temporary wrapper, so it is good for the current call and must not be kept.
CWnd* OwnerOf(HWND owner)
{
    return owner ? CWnd::FromHandle(owner) : nullptr;
}

// Whatever escapes a dialog stays inside the library: the installer gets 0 and goes on.
template <typename Run>
int Guarded(const char* exportName, Run run)
{
    try {
        // The class library throws its exceptions as pointers, which the std::exception branch
        // would not match. They are released with Delete, because some are shared static objects
        // that a plain delete would break.
        return run();
    } catch (CException* e) {
        e->Delete();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Welmotte: %s: %s\n", exportName, e.what());
    } catch (...) {
        std::fprintf(stderr, "Welmotte: %s: unexpected failure\n", exportName);
    }
    return 0;
}

} // namespace

WELMOTTE_EXPORT int GetAgreement(HWND owner, int, int)
{
    return Guarded("GetAgreement", [&] {
        CAgreementDlg dlg(OwnerOf(owner));
        return static_cast<int>(dlg.DoModal());
    });
}

WELMOTTE_EXPORT int GetWelmotte(HWND owner, int maxLength, char* text)
{
    return Guarded("GetWelmotte", [&] {
        welmotte::UserInfo info = welmotte::SplitUserInfo(text);
        CNameEntryDlg dlg(OwnerOf(owner), info.user.c_str(), info.company.c_str());
        int result = static_cast<int>(dlg.DoModal());
        // The names are taken back after any button, so Back and Cancel keep what was typed too.
        info.user = static_cast<LPCTSTR>(dlg.m_strUser);
        info.company = static_cast<LPCTSTR>(dlg.m_strCompany);
        if (text) {
            // Only the low 16 bits of maxLength count. The buffer must have room for the composed
            // string and its terminator. As this is the last step, an exception in the dialog
            // leaves the caller's text as it was.
            std::string out = welmotte::ComposeUserInfo(info, static_cast<unsigned>(maxLength) & 0xFFFF);
            std::memcpy(text, out.c_str(), out.size() + 1);
        }
        return result;
    });
}

WELMOTTE_EXPORT int ExitSetup(HWND owner, int, int)
{
    return Guarded("ExitSetup", [&] {
        CExitSetupDlg dlg(OwnerOf(owner));
        return static_cast<int>(dlg.DoModal());
    });
}

WELMOTTE_EXPORT int FinishSetup(HWND owner, int, int)
{
    return Guarded("FinishSetup", [&] {
        // Done before the dialog opens, so the way it is closed makes no difference. A failure
        // here is ignored.
        EnableCdromAutoNotify(0, 0, 0);
        CSetupDoneDlg dlg(OwnerOf(owner));
        return static_cast<int>(dlg.DoModal());
    });
}
