// The Browse for Folder dialog of both programs: a tree of the PC's drives and their folders,
// built from the file system by the dialog itself, from which the user picks one folder.
#pragma once

#include "platform/classlib/gui/gui.h"
#include "shared/browseids.h"

#include <string>

class CBrowseFolderDlg : public CDialog {
public:
    // nIDComputerIcon: the program's computer icon, shown for the root item.
    explicit CBrowseFolderDlg(CWnd* pParent = nullptr, UINT nIDComputerIcon = IDI_BROWSE_COMPUTER_COPY);
    ~CBrowseFolderDlg() override;

    // The chosen folder after IDOK: a drive root with its separator, any other folder without
    // one. Empty after Cancel.
    CString GetPath() const { return m_strPath; }

    // Pictures of the tree by role (their index in the image list).
    enum Picture { kFolder, kFolderOpen, kFixed, kRemovable, kRamDisk, kRemote, kCdRom, kComputer };

    CTreeCtrl m_tree;
    HTREEITEM m_hCurrent = nullptr;

    void FillTree();
    // Adds the sub-folders of path under hParent; the counter bounds the depth: 3 fills two
    // levels below the item.
    void AddSubfolders(HTREEITEM hParent, const std::string& path, int nDepth);
    void RefreshChildren(HTREEITEM hItem);
    std::string GetItemPath(HTREEITEM hItem) const;
    // The root item "My Computer", or a drive under it.
    bool IsRootOrDrive(HTREEITEM hItem) const;

    BOOL OnInitDialog() override;
    void OnOK() override;

protected:
    CImageList m_images;
    CString m_strPath;
    UINT m_nIDComputerIcon;

    afx_msg void OnSelChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
