// The image progress dialog on the display: its lines, its percentage and its Cancel button.
#include "IsoTestUtil.h"

#include "mastering/model/iso/IsoIds.h"
#include "mastering/model/iso/ProgressDialogs.h"
#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

using namespace isotest;

namespace {

TEST(IsoDialog, ImageProgressShowsItsLinesAndCancels)
{
    ASSERT_TRUE(VxHaveDisplay());
    fs::path src = Scratch("dlg-src");
    for (int i = 0; i < 10; ++i)
        WriteFile(src / ("part" + std::to_string(i) + ".bin"), 300000, static_cast<uint32_t>(i));
    Layout l("dlg");
    AddTree(l.doc, src, &l.doc.m_RootFolder);
    l.doc.SetPathName((l.temp / "layout.vxm").string().c_str());

    CString from, to, percent;
    bool shown = false;
    CImageProgressDlg::SetObserver([&](CImageProgressDlg& dlg) {
        CWnd* w = dlg.GetProgressWindow();
        // Calls without a window or before 40 percent are passed over, so the lines are read from
        // a dialog well under way. The flag limits this to one time.
        if (!w || dlg.GetPercent() < 40 || shown)
            return;
        shown = true;
        w->GetDlgItemText(IDC_IMAGE_FROM, from);
        w->GetDlgItemText(IDC_IMAGE_TO, to);
        w->GetDlgItemText(IDC_PROGRESS_PERCENT, percent);
        VxSaveScreenshot(w, "iso-image-progress");
        // The user presses Cancel.
        w->SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    fs::path image = l.temp / "dialog.iso";
    EXPECT_EQ(l.doc.CreateRealImage(image.string().c_str()), 110);
    // Cleared before the next ASSERT, which may leave the test early while the lambda still refers
    // to its locals.
    CImageProgressDlg::SetObserver(nullptr);
    ASSERT_TRUE(shown);
    EXPECT_NE(std::string(from).find("layout.vxm"), std::string::npos);
    EXPECT_NE(std::string(to).find("dialog.iso"), std::string::npos);
    EXPECT_EQ(std::string(percent).back(), '%');
    // A cancelled run deletes its unfinished image.
    EXPECT_FALSE(fs::exists(image));
}

} // namespace
