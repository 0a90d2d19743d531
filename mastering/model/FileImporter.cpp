/*
 * Brings a folder from disk into the layout: it lists the folder, hands each file to the
 * document's AddFileNode, then adds each subfolder and calls itself for it. AddFileNode reports
 * through the shared settings, so its answer and result are read right after each call, before the
 * next one resets them. The progress dialog, either the caller's or one made here, is asked
 * between the steps whether the user has cancelled. A cancel ends the walk at every level, but
 * nodes already added stay in the document.
 */
#include "mastering/model/FileImporter.h"

#include "mastering/model/ModelIds.h"
#include "mastering/model/Utility.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "platform/win32/files.h"

#include <new>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Closes a listing on every way out.
struct FindHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    ~FindHandle()
    {
        if (h != INVALID_HANDLE_VALUE)
            FindClose(h);
    }
};

// Following these two entries would import the folder itself again or climb out of it. A name such
// as ".cfg" is not one of them and passes.
bool IsDotEntry(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

} // namespace

CFileImporter::CFileImporter() : m_pDlg(nullptr), m_bOwnDialog(false), m_nPriority(PRIORITY_NORMAL)
{
}

CFileImporter::~CFileImporter()
{
    // Import frees its own dialog when it returns; this covers an exception that left it early.
    if (m_bOwnDialog && m_pDlg) {
        m_pDlg->DestroyWindow();
        delete m_pDlg;
    }
}

bool CFileImporter::Cancelled() const
{
    return m_pDlg && m_pDlg->IsCancelled();
}

// The open project file is the same file as the entry, whatever name either is reached by.
bool CFileImporter::IsProjectFile(CVEXMARADoc* pDoc, const std::string& path) const
{
    CString project = pDoc->GetPathName();
    if (project.IsEmpty())
        return false;
    struct stat a, b;
    if (stat(project, &a) != 0 || stat(path.c_str(), &b) != 0)
        return false;
    // Device and inode together identify a file, and stat follows symbolic links, so a link to the
    // project is recognised too. Comparing the paths would miss it.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A dialog handed in stays the caller's. One made here is destroyed before the return, and
// m_bOwnDialog keeps the destructor from freeing the wrong one.
int CFileImporter::Import(LPCSTR pszPath, LPCSTR pszMask, BOOL, CVEXMARADoc* pDoc, CFileNode* pFolder,
                         HTREEITEM hItem, CWnd* pParent, CImportProgressDlg* pDlg, BYTE nPriority)
{
    m_nPriority = nPriority;
    if (pDlg) {
        m_pDlg = pDlg;
        m_bOwnDialog = false;
    } else {
        m_pDlg = new CImportProgressDlg(pParent);
        m_bOwnDialog = true;
    }
    int result = ImportTree(pszPath, pszMask, TRUE, pDoc, pFolder, hItem, pParent);
    if (m_bOwnDialog) {
        m_pDlg->DestroyWindow();
        delete m_pDlg;
        m_pDlg = nullptr;
        m_bOwnDialog = false;
    }
    return result;
}

int CFileImporter::ImportTree(LPCSTR pszPath, LPCSTR pszMask, BOOL bRecurse, CVEXMARADoc* pDoc, CFileNode* pFolder,
                             HTREEITEM hItem, CWnd* pParent)
{
    if (!pDoc || !pFolder || !pszPath)
        return IMPORT_CANCELLED;
    CLayoutTreeView* pTree = pDoc->GetLayoutTreeView();
    if (!pTree || Cancelled())
        return IMPORT_CANCELLED;
    CVEXMARASettings& app = *GetVexmaraSettings();
    const std::string folder = pszPath;
    // One listing gives both the files and the subfolders, so the mask also decides which
    // subfolders are entered.
    const std::string pattern = VxPathJoin(folder, pszMask ? pszMask : "*.*");
    std::vector<std::string> subfolders;
    CWnd* pDlgWnd = m_pDlg;

    // Shows the message and ends only the current folder: without a cancel it returns IMPORT_DONE,
    // and the level above goes on with its next subfolder.
    auto failed = [&](UINT nMessage) {
        AfxMessageBox(nMessage, MB_OK | MB_ICONEXCLAMATION);
        return Cancelled() ? IMPORT_CANCELLED : IMPORT_DONE;
    };

    try {
        {
            WIN32_FIND_DATAA fd;
            // The listing closes with this block, before the calls for the subfolders. A deep tree
            // therefore never holds one open handle per level.
            FindHandle find;
            find.h = FindFirstFileA(pattern.c_str(), &fd);
            for (bool more = find.h != INVALID_HANDLE_VALUE; more; more = FindNextFileA(find.h, &fd)) {
                PumpPendingMessages(pDlgWnd);
                if (Cancelled())
                    return IMPORT_CANCELLED;
                const std::string full = VxPathJoin(folder, fd.cFileName);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (bRecurse && !IsDotEntry(fd.cFileName))
                        subfolders.push_back(full);
                    continue;
                }
                if (IsProjectFile(pDoc, full)) {
                    CString msg;
                    AfxFormatString1(msg, IDS_CANNOT_IMPORT_SELF, full.c_str());
                    AfxMessageBox(msg, MB_OK | MB_ICONEXCLAMATION, IDS_CANNOT_IMPORT_SELF);
                    continue;
                }
                if (Cancelled())
                    return IMPORT_CANCELLED;
                if (m_pDlg)
                    m_pDlg->SetFileText(full.c_str());
                CFileNode* pNode = pDoc->AddFileNode(&fd, CString(full.c_str()), pFolder, nullptr, m_nPriority);
                if (app.m_nReplaceAnswer == ANSWER_CANCEL)
                    return IMPORT_CANCELLED;
                // The user has already been told or asked about these, so only this file is left
                // out. The test comes before the null check because a refused file also returns
                // null, which would otherwise end the folder.
                if (app.m_nNodeOpResult == NODEOP_CLASH || app.m_nNodeOpResult == NODEOP_TOO_DEEP ||
                    app.m_nNodeOpResult == NODEOP_REFUSED)
                    continue;
                if (!pNode)
                    return failed(IDS_FAILED_CREATE_TREE);
            }
        }

        for (const std::string& sub : subfolders) {
            if (Cancelled())
                continue;
            WIN32_FIND_DATAA fd;
            {
                FindHandle find;
                // Only the path was kept, so the record is read again. A folder that has vanished
                // since is passed over.
                find.h = FindFirstFileA(sub.c_str(), &fd);
                if (find.h == INVALID_HANDLE_VALUE)
                    continue;
            }
            CFileNode* pNode = pDoc->AddFileNode(&fd, CString(sub.c_str()), pFolder, nullptr, m_nPriority);
            if (app.m_nReplaceAnswer == ANSWER_CANCEL)
                return IMPORT_CANCELLED;
            if (app.m_nNodeOpResult == NODEOP_TOO_DEEP || app.m_nNodeOpResult == NODEOP_REFUSED)
                continue;
            if (!pNode)
                return failed(IDS_FAILED_CREATE_TREE);
            // On a clash AddFileNode returned the folder already in the layout, and the new
            // contents are merged into it. Its tree item exists, so it is looked up; inserting
            // would show the folder twice.
            HTREEITEM hChild = app.m_nNodeOpResult == NODEOP_CLASH ? pTree->FindItemByPath(hItem, fd.cFileName)
                                                                   : pTree->InsertNodeItem(hItem, pNode, 0);
            if (ImportTree(sub.c_str(), pszMask, bRecurse, pDoc, pNode, hChild, pParent) == IMPORT_CANCELLED)
                return IMPORT_CANCELLED;
        }
    } catch (CMemoryException* e) {
        // An MFC exception caught by pointer must be released with Delete. The standard allocator
        // throws std::bad_alloc instead, so both are caught.
        e->Delete();
        return failed(IDS_OUT_OF_MEMORY);
    } catch (const std::bad_alloc&) {
        return failed(IDS_OUT_OF_MEMORY);
    }
    return Cancelled() ? IMPORT_CANCELLED : IMPORT_DONE;
}
