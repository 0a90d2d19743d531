// The main window: menu bar, main toolbar, the tip bar with one hint for the layout page in
// front, and the status bar with the message pane and the document's volume and folder panes.
#pragma once

#include "platform/classlib/gui/gui.h"

class CVEXMARAView;

// The tip bar: a toolbar with a picture and a text field on it.
class CTipBar : public CToolBar {
public:
    CStatic m_wndPicture;
    CStatic m_wndText;
};

class CMainFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;

    CVEXMARAView* GetMainView() const;
    // Puts the pane menu's popup in place of the top-level entry titled pszCurrentTitle and
    // loads the toolbar that goes with the menu.
    void MergePaneMenu(CMenu& paneMenu, LPCSTR pszCurrentTitle, UINT nIDMenu);
    void SetTipText(UINT nIDString);
    void SetDragStatusText(int nAction, LPCSTR pszTarget);
    void ShowDiscInfoSheet(CWnd* pParent);
    void OnSearchResultsClosed();

    CString GetTipText() const;
    // The toolbar resource loaded into the main toolbar.
    UINT GetToolBarId() const { return m_nToolBarId; }

    CWnd* m_pSearchResults;
    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;
    CTipBar m_wndTipBar;
    CFont m_fontTip;

protected:
    BOOL CreateMainToolBar();
    BOOL CreateTipBar();
    int TipFieldWidth();
    UINT m_nToolBarId;

    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDiscInfo();
    afx_msg void OnEject();
    afx_msg void OnToggleTipBar();
    afx_msg void OnUpdateToggleTipBar(CCmdUI* pCmdUI);
    afx_msg void OnTipHelp();
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* lpMMI);
    DECLARE_MESSAGE_MAP()
};

// Set while a drag that began in a view of the program is under way.
extern BOOL g_bInternalDrag;
