// Controls. Each class is a thin view of a window handle: it holds no data of its own, so the
// object GetDlgItem returns may be used as any control class, as the class library allows.
#pragma once

#include "platform/classlib/gui/wnd.h"

class CImageList;

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    CStatic() = default;
    // The default number suits labels the program never looks up, and several may share it. A
    // label that GetDlgItem must find needs a number of its own.
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
    // Returns the icon shown before, or null, so that the caller can restore or release it.
    // SetBitmap and SetCursor follow the same pattern.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    HCURSOR SetCursor(HCURSOR hCursor);
    HCURSOR GetCursor();
};

// Push buttons, check boxes, radio buttons and group boxes are all this class; the style given to
// Create decides which one appears.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    CButton() = default;
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Returns combined bits, not a plain check value: the low two hold the check state and 0x0004
    // the highlight. Mask the result before comparing, or call GetCheck.
    UINT GetState() const;
    // Changes the pressed look and nothing else; use Click when the parent has to be told.
    void SetState(BOOL bHighlight);
    int GetCheck() const;
    void SetCheck(int nCheck);
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    HBITMAP SetBitmap(HBITMAP hBitmap);
    HBITMAP GetBitmap() const;
    // Presses the button as a click does (the click notice goes to the parent).
    void Click();
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    CEdit() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL CanUndo() const;
    int GetLineCount() const;
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    void GetRect(LPRECT lpRect) const;
    // Packs the start in the low word and the end in the high word: a selection from 2 to 5 gives
    // 0x00050002. Positions above 65535 don't fit, so long texts need the overload with two
    // integers.
    DWORD GetSel() const;
    void GetSel(int& nStartChar, int& nEndChar) const;
    // No size is passed. By the system's convention the caller stores the buffer's size in its
    // first word before the call, and the copied line gets no terminating null.
    int GetLine(int nIndex, LPTSTR lpszBuffer) const;
    int GetLine(int nIndex, LPTSTR lpszBuffer, int nMaxLength) const;
    void EmptyUndoBuffer();
    // Gives the position of the line's first character; -1 stands for the line with the caret.
    int LineIndex(int nLine = -1) const;
    int LineFromChar(int nIndex = -1) const;
    int LineLength(int nLine = -1) const;
    void LineScroll(int nLines, int nChars = 0);
    // Without a selection the text goes in at the caret. The change can't be undone unless
    // bCanUndo is TRUE.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    void SetPasswordChar(TCHAR ch);
    // Takes the packed form that GetSel() returns, so a saved selection can be passed straight
    // back.
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    // The pair 0, -1 selects the whole text; a start of -1 removes the selection.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    BOOL Undo();
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    // Limits count bytes of the text, as the system's single-byte edit controls count them.
    void LimitText(int nChars = 0);
    // The cast turns a limit above INT_MAX into a negative number; 0 arrives as LimitText's own
    // default.
    void SetLimitText(UINT nMax) { LimitText(static_cast<int>(nMax)); }
    UINT GetLimitText() const;
};

// Items are numbered from 0, and -1 (LB_ERR) reports failure. Which selection methods apply
// depends on whether the box was created for single or multiple selection.
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    CListBox() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetHorizontalExtent() const;
    void SetHorizontalExtent(int cxExtent);
    int GetTopIndex() const;
    int SetTopIndex(int nIndex);
    // A stored value of -1 can't be told from the error result.
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    // The list keeps the pointer value, not the object behind it. The caller must free such
    // objects itself, before their items are deleted.
    int SetItemDataPtr(int nIndex, void* pData);
    int GetItemRect(int nIndex, LPRECT lpRect) const;
    int GetSel(int nIndex) const;
    // The buffer's size isn't checked: it needs room for GetTextLen(nIndex) characters plus the
    // null. The CString overload spares the caller this.
    int GetText(int nIndex, LPTSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    void SetColumnWidth(int cxWidth);
    BOOL SetTabStops(int nTabStops, LPINT rgTabStops);
    void SetTabStops();
    // One distance, repeated across the line, where the array overload lists the stops one by one
    // and the empty one restores the default spacing.
    BOOL SetTabStops(const int& cxEachStop);
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    // The search begins after nIndexStart and wraps round: with five items and a start of 2 the
    // order is 3, 4, 0, 1, 2. Pass -1 to begin at the first item. The whole text must match, while
    // FindString accepts a matching beginning.
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    int GetCaretIndex() const;
    int SetCaretIndex(int nIndex, BOOL bScroll = TRUE);
    // Single selection
    int GetCurSel() const;
    // Passing -1 clears the selection and returns LB_ERR, which is no failure in that case.
    int SetCurSel(int nSelect);
    // Multiple selection
    int SetSel(int nIndex, BOOL bSelect = TRUE);
    int GetSelCount() const;
    // Writes at most nMaxItems numbers; GetSelCount tells how large the array has to be.
    int GetSelItems(int nMaxItems, LPINT rgIndex) const;
    int SelItemRange(BOOL bSelect, int nFirstItem, int nLastItem);
    // Strings
    int AddString(LPCTSTR lpszItem);
    // Later items move down by one. To delete items 1 and 3, delete 3 first, or it will have
    // become 2.
    int DeleteString(UINT nIndex);
    // An index of -1 appends. The box isn't sorted by this call, even with the sort style that
    // AddString obeys.
    int InsertString(int nIndex, LPCTSTR lpszItem);
    void ResetContent();
    int FindString(int nStartAfter, LPCTSTR lpszItem) const;
    int SelectString(int nStartAfter, LPCTSTR lpszItem);
};

// A list joined to an edit or display field. The list calls follow CListBox, with CB_ERR (-1) for
// failure; the edit selection and clipboard calls concern the field and have no use in a style
// without an edit control.
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    CComboBox() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    DWORD GetEditSel() const;
    BOOL LimitText(int nMaxChars);
    BOOL SetEditSel(int nStartChar, int nEndChar);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void* GetItemDataPtr(int nIndex) const;
    int SetItemDataPtr(int nIndex, void* pData);
    // The buffer needs GetLBTextLen(nIndex) + 1 characters, as no size is passed.
    int GetLBText(int nIndex, LPTSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    // An index of -1 sets the height of the field itself instead of a list item.
    int SetItemHeight(int nIndex, UINT cyItemHeight);
    int GetItemHeight(int nIndex) const;
    int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const;
    BOOL GetDroppedState() const;
    void ShowDropDown(BOOL bShowIt = TRUE);
    int AddString(LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    int InsertString(int nIndex, LPCTSTR lpszString);
    void ResetContent();
    int FindString(int nStartAfter, LPCTSTR lpszString) const;
    int SelectString(int nStartAfter, LPCTSTR lpszString);
    void Clear();
    void Copy();
    void Cut();
    void Paste();
};

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    CScrollBar() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetScrollPos() const;
    // Returns the previous position. Set the range first, because a position outside the current
    // range is cut to its nearest end.
    int SetScrollPos(int nPos, BOOL bRedraw = TRUE);
    void GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const;
    // When a new position follows, pass FALSE here so that the bar is drawn once, in its final
    // state.
    void SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
};

class CProgressCtrl : public CWnd {
    DECLARE_DYNAMIC(CProgressCtrl)
public:
    CProgressCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // The limits are shorts, so 32767 is the highest bound; a count such as 100000 needs
    // SetRange32.
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper);
    int GetPos();
    int SetPos(int nPos);
    int OffsetPos(int nPos);
    int SetStep(int nStep);
    // Advances by the SetStep amount and starts again from the lower limit once the upper one is
    // passed.
    int StepIt();
};

// ---------------------------------------------------------------------------------------------

// A list of equally sized pictures, from the program's own bitmaps and icons.
class CImageList : public CObject {
    DECLARE_DYNCREATE(CImageList)
public:
    CImageList() = default;
    ~CImageList() override;

    HIMAGELIST m_hImageList = nullptr;
    // Reads a member and so needs a real object; use GetSafeHandle where the pointer may be null.
    operator HIMAGELIST() const { return m_hImageList; }
    HIMAGELIST GetSafeHandle() const;   // accepts a null object
    // The result may be a temporary object that the library owns, so don't delete it or keep it
    // for later.
    static CImageList* FromHandle(HIMAGELIST hImageList);
    BOOL Attach(HIMAGELIST hImageList);
    // Separates the handle from the object, and the caller then has to destroy the list. Use it
    // when the pictures must outlive the object.
    HIMAGELIST Detach();

    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A strip bitmap cut into images cx pixels wide; crMask is the transparent colour.
    BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL Create(LPCTSTR lpszBitmapID, int cx, int nGrow, COLORREF crMask);
    BOOL DeleteImageList();

    int GetImageCount() const;
    COLORREF SetBkColor(COLORREF cr);
    COLORREF GetBkColor() const;
    // Returns the index of the first new image. A bitmap several images wide adds several: 64
    // pixels at a width of 16 make four.
    int Add(CBitmap* pbmImage, CBitmap* pbmMask);
    int Add(CBitmap* pbmImage, COLORREF crMask);
    int Add(HICON hIcon);
    // Later images move down by one, so image numbers stored in list or tree items must be
    // adjusted; -1 removes every image.
    BOOL Remove(int nImage);
    BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
    int Replace(int nImage, HICON hIcon);
    // Makes a new icon, which the caller must destroy.
    HICON ExtractIcon(int nImage);
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
    // Overlay numbers count from 1, whereas nImage counts from 0.
    BOOL SetOverlayImage(int nImage, int nOverlay);
};

// The record behind an HIMAGELIST. A fresh one stands for 16 by 16 images with CLR_NONE, no
// background colour, and belongs to no object. The toolkit's list is held as an untyped pointer,
// so this header needs none of the toolkit's types.
struct _IMAGELIST {
    bool alive = true;
    int cx = 16;
    int cy = 16;
    UINT flags = 0;
    COLORREF bkColor = CLR_NONE;
    void* impl = nullptr;   // the toolkit's image list
    CImageList* pTemp = nullptr;
    CImageList* pOwner = nullptr;   // the permanent object that created or attached it
};

// Rows are items and columns are subitems, both numbered from 0; subitem 0 is the item's own text.
class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    CListCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    COLORREF GetBkColor() const;
    BOOL SetBkColor(COLORREF cr);
    COLORREF GetTextColor() const;
    BOOL SetTextColor(COLORREF cr);
    COLORREF GetTextBkColor() const;
    BOOL SetTextBkColor(COLORREF cr);
    CImageList* GetImageList(int nImageList) const;
    // Returns the list used before, or null. The type selects the large, small or state images,
    // which are set independently.
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    int GetItemCount() const;
    // For an ordinary list this reserves room and adds no items; for one whose data the owner
    // supplies it sets the number of items.
    void SetItemCount(int nItems);
    // The caller fills in the item, the subitem and the mask of wanted fields; for text it must
    // also supply a buffer and its size.
    BOOL GetItem(LVITEM* pItem) const;
    BOOL SetItem(const LVITEM* pItem);
    BOOL SetItem(int nItem, int nSubItem, UINT nMask, LPCTSTR lpszItem, int nImage, UINT nState, UINT nStateMask,
                 LPARAM lParam);
    UINT GetCallbackMask() const;
    BOOL SetCallbackMask(UINT nMask);
    // Start with -1 and pass each result back in until -1 returns. With items 1 and 4 selected, a
    // search for selected items called with -1, 1 and 4 gives 1, 4 and -1.
    int GetNextItem(int nItem, int nFlags) const;
    BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const;
    BOOL SetItemPosition(int nItem, POINT pt);
    BOOL GetItemPosition(int nItem, LPPOINT lpPoint) const;
    int GetStringWidth(LPCTSTR lpsz) const;
    CEdit* GetEditControl() const;
    BOOL GetColumn(int nCol, LVCOLUMN* pColumn) const;
    BOOL SetColumn(int nCol, const LVCOLUMN* pColumn);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    BOOL GetViewRect(LPRECT lpRect) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    BOOL GetOrigin(LPPOINT lpPoint) const;
    BOOL SetItemState(int nItem, LVITEM* pItem);
    // Bits outside nMask stay as they are: state 0 with mask LVIS_SELECTED deselects the item and
    // leaves its focus alone.
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    CString GetItemText(int nItem, int nSubItem) const;
    int GetItemText(int nItem, int nSubItem, LPTSTR lpszText, int nLen) const;
    BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
    BOOL SetItemData(int nItem, DWORD_PTR dwData);
    DWORD_PTR GetItemData(int nItem) const;
    UINT GetSelectedCount() const;

    // Use the returned index for later calls on the item, since a sorted list may place it
    // elsewhere than asked.
    int InsertItem(const LVITEM* pItem);
    int InsertItem(int nItem, LPCTSTR lpszItem);
    int InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    int InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, UINT nState, UINT nStateMask, int nImage, LPARAM lParam);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int FindItem(LVFINDINFO* pFindInfo, int nStart = -1) const;
    int HitTest(LVHITTESTINFO* pHitTestInfo) const;
    int HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    BOOL Scroll(CSize size);
    BOOL RedrawItems(int nFirst, int nLast);
    BOOL Arrange(UINT nCode);
    // The edit control lasts no longer than the editing does, so don't keep the pointer.
    CEdit* EditLabel(int nItem);
    int InsertColumn(int nCol, const LVCOLUMN* pColumn);
    // A width or subitem of -1 means not given, and that field is left unset.
    int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                     int nSubItem = -1);
    BOOL DeleteColumn(int nCol);
    BOOL Update(int nItem);
    // Sorts by the callback, which receives the items' data and dwData.
    BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData);
};

// Items are known by handles, with null for none. A handle becomes invalid once its item or a
// parent above it is deleted.
class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    CTreeCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    BOOL GetItemRect(HTREEITEM hItem, LPRECT lpRect, BOOL bTextOnly) const;
    UINT GetCount() const;
    UINT GetIndent() const;
    void SetIndent(UINT nIndent);
    CImageList* GetImageList(UINT nImageList) const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    // The code names the relation to follow; the child, sibling, parent, visible and selected
    // getters below stand for one code each. To walk a branch, take GetChildItem and then
    // GetNextSiblingItem until null.
    HTREEITEM GetNextItem(HTREEITEM hItem, UINT nCode) const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetPrevVisibleItem(HTREEITEM hItem) const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetDropHilightItem() const;
    HTREEITEM GetRootItem() const;
    BOOL GetItem(TVITEM* pItem) const;
    CString GetItemText(HTREEITEM hItem) const;
    BOOL GetItemImage(HTREEITEM hItem, int& nImage, int& nSelectedImage) const;
    UINT GetItemState(HTREEITEM hItem, UINT nStateMask) const;
    DWORD_PTR GetItemData(HTREEITEM hItem) const;
    BOOL SetItem(TVITEM* pItem);
    // The mask decides which of the arguments are used; the others are ignored.
    BOOL SetItem(HTREEITEM hItem, UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                 UINT nStateMask, LPARAM lParam);
    BOOL SetItemText(HTREEITEM hItem, LPCTSTR lpszItem);
    BOOL SetItemImage(HTREEITEM hItem, int nImage, int nSelectedImage);
    BOOL SetItemState(HTREEITEM hItem, UINT nState, UINT nStateMask);
    BOOL SetItemData(HTREEITEM hItem, DWORD_PTR dwData);
    BOOL ItemHasChildren(HTREEITEM hItem) const;
    CEdit* GetEditControl() const;
    UINT GetVisibleCount() const;

    HTREEITEM InsertItem(LPTVINSERTSTRUCT lpInsertStruct);
    HTREEITEM InsertItem(UINT nMask, LPCTSTR lpszItem, int nImage, int nSelectedImage, UINT nState,
                         UINT nStateMask, LPARAM lParam, HTREEITEM hParent, HTREEITEM hInsertAfter);
    // The defaults append at the top level, so repeated calls keep their order.
    HTREEITEM InsertItem(LPCTSTR lpszItem, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    HTREEITEM InsertItem(LPCTSTR lpszItem, int nImage, int nSelectedImage, HTREEITEM hParent = TVI_ROOT,
                         HTREEITEM hInsertAfter = TVI_LAST);
    // Deleting the selected item selects a neighbour (the next sibling, else the previous one,
    // else the parent) and sends the selection-change notice, as the system's control does.
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    // The code chooses between selecting the item, marking it as drop target and scrolling it to
    // the top; the three methods below cover one case each.
    BOOL Select(HTREEITEM hItem, UINT nCode);
    BOOL SelectItem(HTREEITEM hItem);
    BOOL SelectDropTarget(HTREEITEM hItem);
    BOOL SelectSetFirstVisible(HTREEITEM hItem);
    CEdit* EditLabel(HTREEITEM hItem);
    HTREEITEM HitTest(CPoint pt, UINT* pFlags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO* pHitTestInfo) const;
    // Sorts the direct children by their text and doesn't go down into deeper levels.
    BOOL SortChildren(HTREEITEM hItem);
    BOOL EnsureVisible(HTREEITEM hItem);
};

// Draws the tabs but doesn't manage pages: the program shows and hides them on the selection
// notice. After SetCurSel, which sends none, it must switch the page itself.
class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    CTabCtrl() = default;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    CImageList* GetImageList() const;
    CImageList* SetImageList(CImageList* pImageList);
    int GetItemCount() const;
    BOOL GetItem(int nItem, TCITEM* pTabCtrlItem) const;
    BOOL SetItem(int nItem, TCITEM* pTabCtrlItem);
    BOOL GetItemRect(int nItem, LPRECT lpRect) const;
    int GetCurSel() const;
    // Changes the tab without a notice, as the system's control does.
    int SetCurSel(int nItem);
    CSize SetItemSize(CSize size);
    void SetPadding(CSize size);
    int GetRowCount() const;
    int GetCurFocus() const;
    // Unlike SetCurSel, this sends the selection notices when the tabs aren't in button style, as
    // the selection moves with the focus.
    void SetCurFocus(int nItem);
    BOOL InsertItem(int nItem, TCITEM* pTabCtrlItem);
    BOOL InsertItem(int nItem, LPCTSTR lpszItem);
    BOOL InsertItem(int nItem, LPCTSTR lpszItem, int nImage);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    // Changes the rectangle in place: TRUE turns a display area into the window size it needs,
    // FALSE turns a window rectangle into the area left for the page.
    void AdjustRect(BOOL bLarger, LPRECT lpRect);
    int HitTest(TCHITTESTINFO* pHitTestInfo) const;
};

// Dragging helpers of the image list and the system.
BOOL ImageList_Destroy(HIMAGELIST himl);
int ImageList_GetImageCount(HIMAGELIST himl);
