// The layout editor's test fixture: the program started with a new data layout, its folder tree
// and file list, and small helpers to build layouts and read the list.
#pragma once

#include "mastering/model/ModelIds.h"
#include "mastering/model/VexmaraSettings.h"
#include "mastering/shell/EditorDialogs.h"
#include "mastering/shell/EditorIds.h"
#include "mastering/shell/LayoutDoc.h"
#include "mastering/shell/LayoutEditor.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/NewCDDlg.h"
#include "mastering/shell/VexmaraApp.h"
#include "mastering/shell/resource.h"
#include "platform/classlib/gui/testhooks.h"
#include "platform/win32/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Each test gets its own application object and scratch directory. SetUp starts the program with
// the New CD dialog already answered, and TearDown closes it. The accessors look up the frame,
// document and views afresh on each call, so they need a running application with an open
// document.
struct Editor : ::testing::Test {
    CVEXMARAApp* app = nullptr;
    fs::path dir;

    void SetUp() override
    {
        // The skip leaves SetUp at once with app still null, which TearDown checks for.
        if (!VxHaveDisplay())
            GTEST_SKIP() << "no display (run under xvfb-run)";
        VxResetTestHooks();
        const char* home = std::getenv("VEXMARA_HOME");
        // Named after the running test, for example
        // editor-TwentyThousandFilesImportAndFillTheList, and emptied first so that files from an
        // earlier run can't affect the result.
        dir = fs::path(home ? home : "/tmp") /
              ("editor-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        HKEY h = nullptr;
        DWORD disposition = 0;
        // Opens the settings key or creates it if absent, so it exists before the application
        // starts.
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, VEXMARA_SETTINGS_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        &disposition);
        RegCloseKey(h);
        app = new CVEXMARAApp;
        // Must come before InitInstance, which would otherwise meet the dialog with no answer
        // prepared.
        VxAnswerDialog(IDD_NEW_CD, VxDialogScript().Select(IDC_NEWCD_LIST, 0).Press(IDOK));
        // A local string because argv needs writable characters; an argument count of 1 means no
        // document is named on the command line.
        std::string name = "Vexmara";
        char* argv[] = {name.data(), nullptr};
        app->VxSetArguments(1, argv);
        ASSERT_TRUE(app->InitApplication() && app->InitInstance());
        // Set after InitInstance, so these values replace whatever start-up put there and each
        // test begins with the same confirmations.
        app->m_bConfirmFileDelete = app->m_bConfirmDirectoryDelete = TRUE;
        app->m_bConfirmFileReplace = TRUE;
        app->m_bConfirmMouseAction = FALSE;
        ASSERT_NE(Tree(), nullptr);
        ASSERT_NE(List(), nullptr);
    }
    void TearDown() override
    {
        if (!app)
            return;
        // A test may have closed the window itself, hence the IsWindow check. The window goes
        // before ExitInstance and the delete, while the application object it relies on still
        // exists.
        if (app->m_pMainWnd && ::IsWindow(app->m_pMainWnd->m_hWnd))
            app->m_pMainWnd->DestroyWindow();
        app->ExitInstance();
        delete app;
        VxResetTestHooks();
    }

    CMainFrame* Frame() const { return dynamic_cast<CMainFrame*>(app->m_pMainWnd); }
    CVEXMARAShellDoc* Doc() const { return dynamic_cast<CVEXMARAShellDoc*>(Frame()->GetActiveDocument()); }
    CDirView* Tree() const { return dynamic_cast<CDirView*>(Doc()->FindViewByClassName("CDirView")); }
    CFileView* List() const { return dynamic_cast<CFileView*>(Doc()->FindViewByClassName("CFileView")); }
    // Points into the document, which owns the folder: don't delete it or keep it past the
    // document's life.
    CFileNode* Root() const { return &Doc()->m_RootFolder; }

    // A node as the importer adds it: a time, a size, a made-up source path.
    CFileNode* Add(CFileNode* parent, const char* name, bool folder = false, DWORD size = 0, DWORD high = 0)
    {
        WIN32_FIND_DATAA fd{};
        fd.dwFileAttributes = folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        fd.nFileSizeLow = size;
        // The size is high * 4294967296 + size, so high = 1 with size = 0 makes a 4 GB node
        // without any such file on disk.
        fd.nFileSizeHigh = high;
        fd.ftLastWriteTime.dwHighDateTime = 0x01d00000;
        // The time depends on the length of the name alone: "a.txt" gives 5000, and names of equal
        // length get equal times.
        fd.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(std::strlen(name) * 1000);
        // Copies one character less than the buffer holds; the zeroed structure supplies the
        // terminator, even for a name that is cut.
        std::strncpy(fd.cFileName, name, sizeof fd.cFileName - 1);
        return Doc()->AddFileNode(&fd, CString((dir / name).string().c_str()), parent, nullptr, PRIORITY_NORMAL);
    }
    // The tree and the list as the layout now is, the list showing the folder.
    void Show(CFileNode* folder)
    {
        // Rebuilt first, so that the item looked up next belongs to the current tree. A folder
        // without an item leaves the selection alone, but the list still shows it.
        Tree()->RebuildTree();
        if (HTREEITEM h = Tree()->FindItemOfNode(folder))
            Tree()->GetTreeCtrl().SelectItem(h);
        List()->Refresh(folder);
    }
    // Copies the text of one column, top to bottom in the order now displayed, so a later sort
    // doesn't change a result already taken.
    std::vector<std::string> Rows(int column = 0) const
    {
        std::vector<std::string> rows;
        CListCtrl& list = List()->GetListCtrl();
        for (int i = 0; i < list.GetItemCount(); ++i)
            rows.push_back(static_cast<LPCSTR>(list.GetItemText(i, column)));
        return rows;
    }
    int Row(const char* name) const { return List()->FindItemByName(name); }
    void SelectRows(std::vector<const char*> names)
    {
        // Clears the old selection, so only the named rows end up selected.
        List()->SelectAll(FALSE);
        for (const char* n : names)
            List()->SelectItem(Row(n), TRUE);
        // The focus goes to the first name given, whatever its position in the list; names must
        // therefore not be empty.
        List()->GetListCtrl().SetItemState(Row(names.front()), LVIS_FOCUSED, LVIS_FOCUSED);
    }
    // A click on a column header of the list, with the notice the control sends.
    void ClickHeader(int column)
    {
        NMLISTVIEW nm{};
        nm.hdr = {List()->m_hWnd, static_cast<UINT_PTR>(List()->GetDlgCtrlID()), static_cast<UINT>(LVN_COLUMNCLICK)};
        // A header click belongs to no row, so the item is -1 and the zero-based column travels in
        // iSubItem.
        nm.iItem = -1;
        nm.iSubItem = column;
        // Sent to the list's parent, as a real control does. The call returns only after the
        // notice is handled, so a caller can time it or read the rows straight away.
        List()->GetParent()->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    }
    void Command(CWnd* view, UINT id) { view->SendMessage(WM_COMMAND, id); }
    std::vector<std::string> ChildNames(const CFileNode* folder) const
    {
        std::vector<std::string> names;
        // Walks the folder's own child list, so the order is that of the layout and not of the
        // sorted view.
        POSITION pos = folder->m_Children.GetHeadPosition();
        while (pos)
            names.push_back(static_cast<LPCSTR>(folder->m_Children.GetNextNode(pos)->LongName()));
        return names;
    }
    // The same path that Add records as a node's source for this name.
    std::string Path(const char* name) const { return (dir / name).string(); }
    void WriteFile(const fs::path& p, size_t bytes)
    {
        // Creates missing parent folders first, since opening the stream doesn't. An existing file
        // is replaced, and the temporary stream closes at the end of its statement, so the file is
        // complete on return.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << std::string(bytes, 'x');
    }
    // True if a message box recorded since the last hook reset carries the id as either its help
    // id or its string id.
    bool SawMessage(UINT id) const
    {
        for (const auto& m : VxMessageBoxes())
            if (m.helpId == id || m.stringId == id)
                return true;
        return false;
    }
};

using Strings = std::vector<std::string>;
