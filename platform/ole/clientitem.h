// Embedded items of a container document. This platform has no servers to run an embedded
// object, so an item is never activated or drawn here; what it does is keep the object's
// storage, so that a document read with items writes them back unchanged.
//
// In the archive an item is: item number (32-bit), draw aspect (16-bit); its object lives in
// the sub-storage "Embedding <number>" of the document's root storage.
#pragma once

#include "platform/classlib/core/archive.h"
#include "platform/classlib/core/collections.h"
#include "platform/ole/storage.h"

class CDC;
class COleClientItem;

typedef DWORD DVASPECT;
enum { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };

// The document side: its items and, while it is stored or loaded, its root storage. A document
// class derives from this as well as from the document class; the archive's m_pDocument must
// point at it while the document serialises, so that items find their storages.
class COleItemContainer {
public:
    COleItemContainer();
    virtual ~COleItemContainer();

    POSITION GetStartPosition() const { return m_items.GetHeadPosition(); }
    COleClientItem* GetNextClientItem(POSITION& pos) const;
    int GetItemCount() const { return static_cast<int>(m_items.GetCount()); }
    // Items that hold an object; blank ones are not stored.
    int GetNonBlankItemCount() const;
    virtual void AddItem(COleClientItem* pItem);
    virtual void RemoveItem(COleClientItem* pItem);
    // Frees every item (the container's part of emptying the document).
    void DeleteItems();
    // The item that is active in place; never one here, since items are not activated.
    COleClientItem* GetInPlaceActiveItem(void* pWnd) const;
    DWORD GetNewItemNumber();

    // The 32-bit count of the items that are not blank, then each of them as an object.
    void SerializeItems(CArchive& ar);

    // The document's file: a compound file with the document's archive in the stream
    // "Contents" and each item's object in its sub-storage. On failure the exception is passed
    // to the caller through *ppError (to Delete) or deleted when ppError is null.
    BOOL SaveCompoundDocument(LPCTSTR lpszPathName, CObject* pDocument, CException** ppError = nullptr);
    BOOL LoadCompoundDocument(LPCTSTR lpszPathName, CObject* pDocument, CException** ppError = nullptr);

    COleStorage* m_lpRootStg;   // set while storing or loading

private:
    CPtrList m_items;
    DWORD m_dwNextItemNumber;
};

class COleClientItem : public CObject {
    DECLARE_SERIAL(COleClientItem)
public:
    enum ItemState { emptyState, loadedState, openState, activeState, activeUIState };

    explicit COleClientItem(COleItemContainer* pContainerDoc = nullptr);
    ~COleClientItem() override;   // leaves its container

    COleItemContainer* GetDocument() const { return m_pDocument; }
    BOOL IsBlank() const;
    UINT GetItemState() const { return m_nItemState; }
    BOOL IsInPlaceActive() const { return m_nItemState >= activeState; }
    // The object's storage (its streams and storages), kept with the item.
    COleStorage* GetStorage() const { return m_data.GetRootStorage(); }

    void Serialize(CArchive& ar) override;

    // Without a server there is no presentation to draw: FALSE, nothing drawn.
    virtual BOOL Draw(CDC* pDC, LPCRECT lpBounds, DVASPECT nDrawAspect = static_cast<DVASPECT>(-1));
    virtual void OnChange(UINT nCode, DWORD dwParam);
    virtual void OnGetItemPosition(RECT& rPosition);
    virtual BOOL OnChangeItemPosition(const RECT& rectPos);
    virtual void OnActivate();
    virtual void OnDeactivateUI(BOOL bUndoable);
    void Close();
    // Leaves the container and frees the item.
    void Delete(BOOL bAutoDelete = TRUE);

    DWORD m_dwItemNumber;
    DVASPECT m_nDrawAspect;

protected:
    RECT m_rectPosition;

private:
    friend class COleItemContainer;
    CString StorageName() const;

    COleItemContainer* m_pDocument;
    UINT m_nItemState;
    CCompoundFile m_data;
};
