// The Browse for Folder dialog over a folder tree of the test's own (the home folder is one of
// the drives it lists): what OK returns, the pictures, the depth and order of the tree and its
// refresh.
#include "shared/browsefolder.h"

#include "platform/classlib/gui/testhooks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives each test a fresh folder tree and points HOME at it, so that the dialog lists it as a
// drive. The tests queue a script with VxAnswerDialog before DoModal, and its Do steps inspect the
// live tree through the helpers below.
class BrowseFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(VxHaveDisplay());
        VxResetTestHooks();
        m_home = fs::path(std::getenv("VEXMARA_HOME")) / "browse-home";
        // Clears what an earlier test left behind, such as the "new folder" that the last test
        // creates under zeta.
        fs::remove_all(m_home);
        // The file system gives these in its own order; the tree sorts them.
        for (const char* d : {"zeta", "alpha/one/two/three", "Mid", "alpha/beta"})
            fs::create_directories(m_home / d);
        // A plain file beside the folders, to show that the tree leaves it out.
        std::ofstream(m_home / "alpha" / "a file.txt") << "not a folder\n";
        // std::string cannot be built from a null pointer, so an unset HOME is remembered as empty
        // text.
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", m_home.c_str(), 1);
    }
    void TearDown() override
    {
        setenv("HOME", m_oldHome.c_str(), 1);
        // Fails the test if a scripted answer was never used, that is, if an expected dialog did
        // not open.
        EXPECT_EQ(VxUnusedAnswers(), 0);
    }
    // The tree path of the home drive's item (the texts from the top, joined by '\').
    std::string Drive() const { return "My Computer\\" + m_home.string() + "/"; }

    // Texts of the direct children in sibling order, so comparing the result also checks the
    // sorting.
    static std::vector<std::string> Children(CBrowseFolderDlg* d, HTREEITEM h)
    {
        std::vector<std::string> out;
        for (HTREEITEM c = d->m_tree.GetChildItem(h); c; c = d->m_tree.GetNextSiblingItem(c))
            out.emplace_back(static_cast<LPCTSTR>(d->m_tree.GetItemText(c)));
        return out;
    }
    // Looks among direct children only and needs the exact text; null when there is no match.
    static HTREEITEM Child(CBrowseFolderDlg* d, HTREEITEM h, const std::string& text)
    {
        for (HTREEITEM c = d->m_tree.GetChildItem(h); c; c = d->m_tree.GetNextSiblingItem(c))
            if (text == static_cast<LPCTSTR>(d->m_tree.GetItemText(c)))
                return c;
        return nullptr;
    }
    static int Picture(CBrowseFolderDlg* d, HTREEITEM h)
    {
        // The two start values differ, so the comparison below also fails if GetItemImage fills in
        // neither.
        int image = -1, selected = -2;
        d->m_tree.GetItemImage(h, image, selected);
        EXPECT_EQ(image, selected);
        return image;
    }
    static CBrowseFolderDlg* Dlg(CWnd* w) { return static_cast<CBrowseFolderDlg*>(w); }
    HTREEITEM HomeItem(CBrowseFolderDlg* d) const
    {
        // The drive's item text ends with a separator, unlike the folder texts, so the search text
        // needs one too.
        return Child(d, d->m_tree.GetRootItem(), m_home.string() + "/");
    }

    fs::path m_home;
    std::string m_oldHome;
};

// Covers the three shapes a path can take: the drive itself, a folder directly below it, and one a
// level deeper, where GetItemPath has to put a separator between the folder names.
TEST_F(BrowseFolder, OkGivesTheDriveWithItsSeparatorAndAFolderWithout)
{
    struct Case {
        std::string item;
        std::string path;
    };
    for (const Case& c : {Case{Drive(), m_home.string() + "/"}, Case{Drive() + "\\alpha", (m_home / "alpha").string()},
                          Case{Drive() + "\\alpha\\one", (m_home / "alpha/one").string()}}) {
        // The script has to be queued before DoModal, which does not return until the dialog
        // closes. Each case uses a new dialog, so no selection carries over.
        VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript().SelectTreeItem(IDC_BROWSE_TREE, c.item).Press(IDOK));
        CBrowseFolderDlg dlg;
        ASSERT_EQ(dlg.DoModal(), IDOK) << c.item;
        EXPECT_EQ(std::string(dlg.GetPath()), c.path);
    }
}

// Both ways OnOK can refuse are tried: m_hCurrent still null, then set to the root item. m_strPath
// is assigned only when OK succeeds, so it is still empty after Cancel.
TEST_F(BrowseFolder, OkStaysOpenWithoutAFolderAndCancelGivesNothing)
{
    bool stayed = false;
    VxAnswerDialog(IDD_BROWSE_FOLDER, VxDialogScript()
                                          .Press(IDOK)   // nothing chosen yet
                                          .SelectTreeItem(IDC_BROWSE_TREE, "My Computer")
                                          .Press(IDOK)
                                          .Do([&](CWnd*) { stayed = true; })  // a step after a closing OK would not run
                                          .Screenshot("browsefolder")
                                          .Press(IDCANCEL));
    CBrowseFolderDlg dlg;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(dlg.GetPath().IsEmpty());
}

// Follows the pictures through three selections: alpha, then zeta, then the drive. Each reading is
// appended to one list, so the order of the steps matters for the comparison at the end.
TEST_F(BrowseFolder, TheSelectedFolderShowsOpenAndDrivesKeepTheirPicture)
{
    std::vector<int> pictures;
    VxAnswerDialog(IDD_BROWSE_FOLDER,
                   VxDialogScript()
                       .Do([&](CWnd* w) {
                           auto* d = Dlg(w);
                           pictures.push_back(Picture(d, d->m_tree.GetRootItem()));
                           pictures.push_back(Picture(d, HomeItem(d)));
                       })
                       .SelectTreeItem(IDC_BROWSE_TREE, Drive() + "\\alpha")
                       .Do([&](CWnd* w) { pictures.push_back(Picture(Dlg(w), Child(Dlg(w), HomeItem(Dlg(w)), "alpha"))); })
                       .SelectTreeItem(IDC_BROWSE_TREE, Drive() + "\\zeta")
                       .Do([&](CWnd* w) {
                           auto* d = Dlg(w);
                           // Moving from alpha to zeta must do two things: close the folder that
                           // was left and open the new one.
                           pictures.push_back(Picture(d, Child(d, HomeItem(d), "alpha")));
                           pictures.push_back(Picture(d, Child(d, HomeItem(d), "zeta")));
                       })
                       .SelectTreeItem(IDC_BROWSE_TREE, Drive())
                       .Do([&](CWnd* w) {
                           auto* d = Dlg(w);
                           // Selecting the drive closes zeta too, although the drive itself never
                           // takes the open picture.
                           pictures.push_back(Picture(d, Child(d, HomeItem(d), "zeta")));
                           pictures.push_back(Picture(d, HomeItem(d)));
                       })
                       .Press(IDCANCEL));
    CBrowseFolderDlg dlg;
    dlg.DoModal();
    using P = CBrowseFolderDlg;
    // In order: root and drive at the start; alpha open; alpha closed and zeta open; zeta closed
    // and the drive unchanged.
    EXPECT_EQ(pictures, (std::vector<int>{P::kComputer, P::kFixed, P::kFolderOpen, P::kFolder, P::kFolderOpen,
                                          P::kFolder, P::kFixed}));
}

// Compares the tree as first filled with the tree after selections. The lists are gathered inside
// the script, while the dialog exists, and checked after it has closed.
TEST_F(BrowseFolder, TheTreeIsSortedTwoLevelsDeepAndFollowsTheDiskWhenAFolderIsOpened)
{
    std::vector<std::string> top, alpha, one, oneAfter, zetaAfter;
    VxAnswerDialog(IDD_BROWSE_FOLDER,
                   VxDialogScript()
                       .Do([&](CWnd* w) {
                           auto* d = Dlg(w);
                           top = Children(d, HomeItem(d));
                           HTREEITEM a = Child(d, HomeItem(d), "alpha");
                           alpha = Children(d, a);
                           // alpha is the first level below the drive and one the second, so one
                           // is present but its own sub-folder is not.
                           one = Children(d, Child(d, a, "one"));
                           // Created after the tree was filled, so it can appear only if selecting
                           // zeta reads the disk again.
                           fs::create_directories(m_home / "zeta" / "new folder");
                       })
                       .SelectTreeItem(IDC_BROWSE_TREE, Drive() + "\\alpha\\one")
                       .Do([&](CWnd* w) {
                           auto* d = Dlg(w);
                           // Looked up from the drive again rather than through a handle kept from
                           // the earlier step, since a refresh replaces the items below the
                           // refreshed one.
                           oneAfter = Children(d, Child(d, Child(d, HomeItem(d), "alpha"), "one"));
                       })
                       .SelectTreeItem(IDC_BROWSE_TREE, Drive() + "\\zeta")
                       .Do([&](CWnd* w) { zetaAfter = Children(Dlg(w), Child(Dlg(w), HomeItem(Dlg(w)), "zeta")); })
                       .Press(IDCANCEL));
    CBrowseFolderDlg dlg;
    dlg.DoModal();
    // A comparison by byte value would put "Mid" first, as capitals come before small letters
    // there.
    EXPECT_EQ(top, (std::vector<std::string>{"alpha", "Mid", "zeta"}));  // as the control sorts: by case-blind text
    EXPECT_EQ(alpha, (std::vector<std::string>{"beta", "one"}));  // files add nothing
    EXPECT_TRUE(one.empty());                                       // three levels down: not yet
    // Selecting one filled two more levels below it; Children lists just the first, so "three"
    // does not show here.
    EXPECT_EQ(oneAfter, (std::vector<std::string>{"two"}));
    EXPECT_EQ(zetaAfter, (std::vector<std::string>{"new folder"}));
}

} // namespace
