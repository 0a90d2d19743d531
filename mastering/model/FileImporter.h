// Adds the contents of a folder on disk to a folder of the layout, recursively.
#pragma once

#include <string>

#include "mastering/model/ModelDialogs.h"
#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"

class CFileNode;
class CVEXMARADoc;

// Results of an import.
enum : int { IMPORT_DONE = 1, IMPORT_CANCELLED = 2 };

class CFileImporter : public CObject {
public:
    CFileImporter();
    virtual ~CFileImporter();

    int Import(LPCSTR pszPath, LPCSTR pszMask, BOOL bRecurse, CVEXMARADoc* pDoc, CFileNode* pFolder, HTREEITEM hItem,
               CWnd* pParent, CImportProgressDlg* pDlg, BYTE nPriority);
    int ImportTree(LPCSTR pszPath, LPCSTR pszMask, BOOL bRecurse, CVEXMARADoc* pDoc, CFileNode* pFolder,
                   HTREEITEM hItem, CWnd* pParent);

private:
    bool Cancelled() const;
    bool IsProjectFile(CVEXMARADoc* pDoc, const std::string& path) const;

    CImportProgressDlg* m_pDlg;
    bool m_bOwnDialog;
    BYTE m_nPriority;
};
