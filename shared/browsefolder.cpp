/*
 * Fills a tree with the drives and two levels of folders below each, and turns the chosen item
 * back into a path. OnInitDialog sets up the pictures and the first tree; later, selecting a
 * folder or double-clicking re-reads what lies below it. The selection handlers record the item in
 * m_hCurrent, from which OnOK builds m_strPath. Paths are rebuilt from the item texts, so those
 * texts must remain the exact drive and file names.
 */
#include "shared/browsefolder.h"

#include "platform/win32/files.h"

#include <cstring>

BEGIN_MESSAGE_MAP(CBrowseFolderDlg, CDialog)
    ON_NOTIFY(TVN_SELCHANGED, IDC_BROWSE_TREE, OnSelChanged)
    ON_NOTIFY(NM_DBLCLK, IDC_BROWSE_TREE, OnDblClk)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CBrowseFolderDlg::CBrowseFolderDlg(CWnd* pParent, UINT nIDComputerIcon)
    : CDialog(IDD_BROWSE_FOLDER, pParent), m_nIDComputerIcon(nIDComputerIcon)
{
}

CBrowseFolderDlg::~CBrowseFolderDlg() = default;

BOOL CBrowseFolderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_BROWSE_TREE, this);

    // White is the pictures' transparent colour; the index of each picture is its role.
    m_images.Create(16, 16, ILC_COLOR24 | ILC_MASK, 8, 8);
    // The order must follow the Picture enum: these six bitmaps take indexes 0 to 5, the two icons
    // after them 6 (kCdRom) and 7 (kComputer).
    for (UINT id : {IDB_BROWSE_FOLDER, IDB_BROWSE_FOLDER_OPEN, IDB_BROWSE_FIXED, IDB_BROWSE_REMOVABLE,
                    IDB_BROWSE_RAMDISK, IDB_BROWSE_REMOTE}) {
        CBitmap bm;
        bm.LoadBitmap(id);
        m_images.Add(&bm, RGB(255, 255, 255));
    }
    m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(IDI_BROWSE_CDROM)));
    m_images.Add(::LoadIcon(nullptr, MAKEINTRESOURCE(m_nIDComputerIcon)));
    m_tree.SetImageList(&m_images, TVSIL_NORMAL);

    FillTree();
    // Nothing counts as chosen until the user selects an item, so OnOK refuses to close before
    // that.
    m_hCurrent = nullptr;
    CenterWindow();
    return TRUE;
}

void CBrowseFolderDlg::OnDestroy()
{
    // The tree lets go of the image list before the list is deleted, so it never refers to a
    // destroyed one.
    m_tree.SetImageList(nullptr, TVSIL_NORMAL);
    m_images.DeleteImageList();
    CDialog::OnDestroy();
}

void CBrowseFolderDlg::FillTree()
{
    HTREEITEM hRoot = m_tree.InsertItem("My Computer", kComputer, kComputer, TVI_ROOT, TVI_SORT);
    // The drives a person picks from: the mounted file systems the platform lists.
    for (const std::string& root : VxListVolumes()) {
        int picture;
        // A drive of any other type is left out: the continue in the default case moves on to the
        // next volume.
        switch (GetDriveTypeA(root.c_str())) {
        case DRIVE_REMOVABLE: picture = kRemovable; break;
        case DRIVE_FIXED: picture = kFixed; break;
        case DRIVE_REMOTE: picture = kRemote; break;
        case DRIVE_CDROM: picture = kCdRom; break;
        case DRIVE_RAMDISK: picture = kRamDisk; break;
        default: continue;
        }
        HTREEITEM hDrive = m_tree.InsertItem(root.c_str(), picture, picture, hRoot, TVI_SORT);
        AddSubfolders(hDrive, root, 3);
    }
    // Expanded only now, because an item without children has nothing to open.
    m_tree.Expand(hRoot, TVE_EXPAND);
}

void CBrowseFolderDlg::AddSubfolders(HTREEITEM hParent, const std::string& path, int nDepth)
{
    CWaitCursor wait;
    // Called with 3, this adds the children and passes 2 on; that call adds the grandchildren and
    // passes 1, which returns here.
    if (nDepth-- < 2)
        return;
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA(VxPathJoin(path, "*.*").c_str(), &fd);
    // A folder that cannot be listed simply stays without children.
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !std::strcmp(fd.cFileName, ".") ||
            !std::strcmp(fd.cFileName, ".."))
            continue;
        HTREEITEM hChild = m_tree.InsertItem(fd.cFileName, kFolder, kFolder, hParent, TVI_SORT);
        AddSubfolders(hChild, VxPathJoin(path, fd.cFileName), nDepth);
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
}

bool CBrowseFolderDlg::IsRootOrDrive(HTREEITEM hItem) const
{
    HTREEITEM hParent = m_tree.GetParentItem(hItem);
    return !hParent || hParent == m_tree.GetRootItem();
}

void CBrowseFolderDlg::RefreshChildren(HTREEITEM hItem)
{
    // Only the children are deleted, so hItem stays valid and can be refilled below.
    const std::string path = GetItemPath(hItem);
    for (HTREEITEM hChild = m_tree.GetChildItem(hItem); hChild;) {
        // The next sibling has to be fetched first, since the handle is invalid once its item is
        // deleted.
        HTREEITEM hNext = m_tree.GetNextSiblingItem(hChild);
        m_tree.DeleteItem(hChild);
        hChild = hNext;
    }
    AddSubfolders(hItem, path, 3);
}

std::string CBrowseFolderDlg::GetItemPath(HTREEITEM hItem) const
{
    std::vector<std::string> pieces;
    HTREEITEM hRoot = m_tree.GetRootItem();
    // Walks upward, inserting at the front, and leaves out the root's text. The root item itself
    // therefore gives an empty path.
    for (HTREEITEM h = hItem; h && h != hRoot; h = m_tree.GetParentItem(h))
        pieces.insert(pieces.begin(), std::string(static_cast<LPCTSTR>(m_tree.GetItemText(h))));
    std::string path;
    for (const std::string& piece : pieces) {
        path += piece;
        if (path.empty() || !VxIsPathSeparator(path.back()))
            path += kVxPathSeparator;
    }
    // A drive keeps its separator, a folder below it does not.
    if (!pieces.empty() && path.size() > pieces.front().size() && VxIsPathSeparator(path.back()))
        path.pop_back();
    return path;
}

void CBrowseFolderDlg::OnSelChanged(NMHDR*, LRESULT* pResult)
{
    // The previous folder gets its closed picture back before m_hCurrent moves on; the refresh
    // below may delete that item when it is a child of the new one.
    if (m_hCurrent && !IsRootOrDrive(m_hCurrent))
        m_tree.SetItemImage(m_hCurrent, kFolder, kFolder);
    m_hCurrent = m_tree.GetSelectedItem();
    // A drive keeps its own picture and is not re-read on selection; a double-click does that.
    if (m_hCurrent && !IsRootOrDrive(m_hCurrent)) {
        m_tree.SetItemImage(m_hCurrent, kFolderOpen, kFolderOpen);
        RefreshChildren(m_hCurrent);
    }
    *pResult = 0;
}

void CBrowseFolderDlg::OnDblClk(NMHDR*, LRESULT* pResult)
{
    m_hCurrent = m_tree.GetSelectedItem();
    if (m_hCurrent && m_hCurrent != m_tree.GetRootItem())
        RefreshChildren(m_hCurrent);
    *pResult = 0;
}

void CBrowseFolderDlg::OnOK()
{
    // Returning without calling the base class keeps the dialog open.
    if (!m_hCurrent || m_hCurrent == m_tree.GetRootItem())
        return;
    // The path is read while the tree still exists, as closing the dialog destroys the control.
    m_strPath = GetItemPath(m_hCurrent).c_str();
    CDialog::OnOK();
}
