// The layout panes: one tab strip per CD kind whose tabs are the pages of that kind of layout.
// A pane creates its page windows, keeps exactly one of them shown and enabled, and on each page
// change tells the program which page is in front: the document's active page, the main frame's
// second menu and toolbar, and the tip.
#pragma once

#include "platform/classlib/gui/gui.h"

#include <vector>

class CCDPropView;
class CAdvPropView;
class CVEXMARADoc;

// The pages, numbered as the document's active page.
enum LayoutPage { PAGE_NONE = 0, PAGE_DATA_TRACK = 1, PAGE_VOLUME_INFO = 2, PAGE_OPTIONS = 3, PAGE_AUDIO_TRACK = 4,
                  PAGE_IMAGE_FILE = 5 };

// The explorer page: the folder tree beside the file list in a static splitter.
class CExplorerWnd : public CWnd {
    DECLARE_DYNAMIC(CExplorerWnd)
public:
    CExplorerWnd();
    ~CExplorerWnd() override;
    CSplitterWnd* m_pSplitter;

protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// What every pane does; the members differ only in their tabs and pages.
class CLayoutPane : public CTabCtrl {
    DECLARE_DYNAMIC(CLayoutPane)
public:
    // One page window in creation order: its page, control id, and whether it is raised to
    // the top of its siblings on Windows NT (bRaiseAudio: the audio view is raised after it).
    struct PageEntry {
        LayoutPage page;
        UINT nID;
        bool bRaised;
        bool bRaiseAudio;
    };
    CLayoutPane(std::vector<LayoutPage> tabs, std::vector<PageEntry> pages);
    ~CLayoutPane() override;

    // The page window of a page, or null.
    CWnd* GetPageWindow(LayoutPage page) const;
    int GetCurrentTab() const { return m_nCurrentTab; }
    const std::vector<LayoutPage>& Tabs() const { return m_tabs; }
    // Shows the page (the pane's page showers all come here).
    void ShowPage(LayoutPage page);
    void ShowDataTrackPage() { ShowPage(PAGE_DATA_TRACK); }
    void ShowVolumeInfoPage() { ShowPage(PAGE_VOLUME_INFO); }
    void ShowOptionsPage() { ShowPage(PAGE_OPTIONS); }
    void ShowAudioTrackPage() { ShowPage(PAGE_AUDIO_TRACK); }
    void ShowImageFilePage() { ShowPage(PAGE_IMAGE_FILE); }
    // Stores the Volume Info and Options forms when they differ from the document, marking it
    // modified; TRUE when anything was stored.
    BOOL StoreChangedForms(BOOL bVolumeInfo, BOOL bOptions);

    CMenu m_menu;

protected:
    CRect PageRect(int nInset);
    CVEXMARADoc* ActiveDocument();
    CCDPropView* VolumeInfoForm() const;
    CAdvPropView* OptionsForm() const;
    void RaiseOnNT(CWnd* pWnd);

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnSelChange(NMHDR* pNMHDR, LRESULT* pResult);

    std::vector<LayoutPage> m_tabs;
    std::vector<PageEntry> m_pages;
    std::vector<CWnd*> m_windows;   // by m_pages
    int m_nCurrentTab;
    DECLARE_MESSAGE_MAP()
};

class CDataCDPane : public CLayoutPane {
    DECLARE_DYNAMIC(CDataCDPane)
public:
    CDataCDPane();
};

class CImageFilePane : public CLayoutPane {
    DECLARE_DYNAMIC(CImageFilePane)
public:
    CImageFilePane();
};

class CAudioCDPane : public CLayoutPane {
    DECLARE_DYNAMIC(CAudioCDPane)
public:
    CAudioCDPane();
};

class CLayoutTabCtrl : public CLayoutPane {
    DECLARE_DYNAMIC(CLayoutTabCtrl)
public:
    CLayoutTabCtrl();
};

class CMixedImagePane : public CLayoutPane {
    DECLARE_DYNAMIC(CMixedImagePane)
public:
    CMixedImagePane();
};

class CTwoSessionPane : public CLayoutPane {
    DECLARE_DYNAMIC(CTwoSessionPane)
public:
    CTwoSessionPane();
};

class CAudioImagePane : public CLayoutPane {
    DECLARE_DYNAMIC(CAudioImagePane)
public:
    CAudioImagePane();
};

// The tip, the menu to merge and the title it replaces, by page.
struct PageLook {
    UINT nTip;
    UINT nMenu;
    LPCSTR pszReplacedTitle;
};
PageLook GetPageLook(LayoutPage page);
