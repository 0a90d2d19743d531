// The main view: it hosts the one layout pane of the document's CD kind, filling its client
// area, and shows a grey background with a centred picture while there is none. Its item class
// keeps the embedded objects that a project file may carry.
#pragma once

#include "platform/classlib/gui/gui.h"
#include "platform/ole/clientitem.h"

#include <array>

class CVEXMARADoc;
class CVEXMARACntrItem;

class CVEXMARAView : public CView {
    DECLARE_DYNCREATE(CVEXMARAView)
public:
    CVEXMARAView();
    ~CVEXMARAView() override;

    CVEXMARADoc* GetLayoutDocument() const;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    BOOL IsSelected(const CObject* pDocItem) const override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override;
    void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override;
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override;

    // The pane builders: with bNew an empty layout of the kind is started first.
    void CreateDataCDPane(BOOL bNew);
    void CreateImageFilePane(BOOL bNew);
    void CreateAudioCDPane(BOOL bNew);
    void CreateMixedModePane(BOOL bNew);
    void CreateMixedImagePane(BOOL bNew);
    void CreateTwoSessionPane(BOOL bNew);
    void CreateAudioImagePane(BOOL bNew);
    // The builder of a kind; FALSE for a kind without one (nothing is built).
    BOOL CreatePaneForType(BYTE nType, BOOL bNew);
    void DestroyAllPanes();
    // The pane shown, or null.
    CWnd* GetPane() const;

    CVEXMARACntrItem* m_pSelection;
    CWnd* m_pDataCDPane;
    CWnd* m_pAudioCDPane;
    CWnd* m_pMixedModePane;
    CWnd* m_pTwoSessionPane;
    CWnd* m_pImageFilePane;
    CWnd* m_pMixedImagePane;
    CWnd* m_pAudioImagePane;
    // The background picture (a device-independent bitmap in the resources) and its palette.
    const BITMAPINFOHEADER* m_pBackground;
    CPalette* m_pPalette;
    CBrush m_brushBackground;

protected:
    template <class Pane>
    void BuildPane(CWnd*& pSlot, BYTE nType, BOOL bNew, int nFirstPage, DWORD dwExtraStyle = 0);
    CRect PaneRect();
    std::array<CWnd**, 7> PaneSlots();

    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnSetFocus(CWnd* pOldWnd);
    afx_msg void OnCancelEditCntr();
    DECLARE_MESSAGE_MAP()
};

class CVEXMARACntrItem : public COleClientItem {
    DECLARE_SERIAL(CVEXMARACntrItem)
public:
    explicit CVEXMARACntrItem(COleItemContainer* pContainer = nullptr);

    void OnChange(UINT nCode, DWORD dwParam) override;
    void OnGetItemPosition(RECT& rPosition) override;
    BOOL OnChangeItemPosition(const RECT& rectPos) override;
};

// The palette of a device-independent bitmap's colour table; FALSE when it has none.
BOOL CreateBitmapPalette(const BITMAPINFOHEADER* pBitmap, CPalette* pPalette);
// Draws the bitmap (copied when the sizes agree, stretched otherwise) with the palette.
void PaintBitmap(CDC* pDC, const CRect& rectDest, const BITMAPINFOHEADER* pBitmap, const CRect& rectSource,
                 CPalette* pPalette);
// Where the background picture's left or top edge goes: half the difference of the sizes.
int BackgroundOffset(int nClient, int nPicture);
