#include "busscan/mainfrm.h"

IMPLEMENT_DYNCREATE(CMainFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CFrameWnd)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    // No document name in the title: it reads "Quillbus" alone.
    cs.style = WS_OVERLAPPEDWINDOW;
    return CFrameWnd::PreCreateWindow(cs);
}
