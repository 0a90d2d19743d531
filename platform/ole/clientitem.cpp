/*
 * Keeps the embedded objects of a document in memory and moves them between the document's
 * compound file and the items. SaveCompoundDocument and LoadCompoundDocument open the file,
 * publish its root storage in m_lpRootStg and run the document's Serialize, which is expected to
 * reach SerializeItems. Each item then finds the root storage through the archive's m_pDocument
 * and copies its own storage to or from a sub-storage named after its number. Container and item
 * point at each other, and AddItem and RemoveItem keep the two sides in step.
 */
#include "platform/ole/clientitem.h"

// An archive creates items with no container, through the constructor's default argument; they
// join one in Serialize.
IMPLEMENT_SERIAL(COleClientItem, CObject, 0)

// ---------------------------------------------------------------------------------------------
// COleItemContainer

COleItemContainer::COleItemContainer() : m_lpRootStg(nullptr), m_dwNextItemNumber(1) {}

COleItemContainer::~COleItemContainer()
{
    // Runs while m_items still exists. Each item's destructor calls RemoveItem, and at this stage
    // that is this class's version, not a derived override.
    DeleteItems();
}

COleClientItem* COleItemContainer::GetNextClientItem(POSITION& pos) const
{
    return static_cast<COleClientItem*>(m_items.GetNext(pos));
}

int COleItemContainer::GetNonBlankItemCount() const
{
    int n = 0;
    for (POSITION pos = GetStartPosition(); pos;)
        if (!GetNextClientItem(pos)->IsBlank())
            ++n;
    return n;
}

void COleItemContainer::AddItem(COleClientItem* pItem)
{
    // Null and items already listed are ignored, so Serialize may add an item again without
    // listing it twice.
    if (!pItem || m_items.Find(pItem))
        return;
    m_items.AddTail(pItem);
    pItem->m_pDocument = this;
    // Keeps new numbers above the ones in use: after an item numbered 7 is loaded, the next new
    // item gets 8. Two items with one number would share a storage name.
    if (pItem->m_dwItemNumber >= m_dwNextItemNumber)
        m_dwNextItemNumber = pItem->m_dwItemNumber + 1;
}

void COleItemContainer::RemoveItem(COleClientItem* pItem)
{
    POSITION pos = m_items.Find(pItem);
    if (pos)
        m_items.RemoveAt(pos);
    // The item is only detached, not freed. The back pointer is cleared only if it names this
    // container.
    if (pItem && pItem->m_pDocument == this)
        pItem->m_pDocument = nullptr;
}

void COleItemContainer::DeleteItems()
{
    // Ends because each destructor takes its item off the list, which relies on the listed items
    // pointing back at this container.
    while (!m_items.IsEmpty())
        delete static_cast<COleClientItem*>(m_items.GetHead());
}

COleClientItem* COleItemContainer::GetInPlaceActiveItem(void*) const
{
    for (POSITION pos = GetStartPosition(); pos;) {
        COleClientItem* p = GetNextClientItem(pos);
        if (p->IsInPlaceActive())
            return p;
    }
    return nullptr;
}

DWORD COleItemContainer::GetNewItemNumber()
{
    return m_dwNextItemNumber++;
}

void COleItemContainer::SerializeItems(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The count and the loop below apply the same IsBlank test; if they differed, a reader
        // would stop early or run past the last item.
        ar << static_cast<DWORD>(GetNonBlankItemCount());
        for (POSITION pos = GetStartPosition(); pos;) {
            COleClientItem* p = GetNextClientItem(pos);
            if (!p->IsBlank())
                ar << p;
        }
    } else {
        DWORD n;
        ar >> n;
        // Refuses a count that the rest of the archive cannot hold, reckoned at 2 bytes an object,
        // before the loop starts. The cast keeps the product from wrapping at 32 bits.
        ar.EnsureRemaining(static_cast<ULONGLONG>(n) * 2);
        while (n--) {
            // The item joins this container while it loads.
            CObject* pOb = ar.ReadObject(RUNTIME_CLASS(COleClientItem));
            // A null object is legal in an archive but not as an item. Others need no handling
            // here, since Serialize has listed them.
            if (!pOb)
                AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
        }
    }
}

namespace {

void PassOn(CException* e, CException** ppError)
{
    // Ownership of the exception moves to the caller, or ends here.
    if (ppError)
        *ppError = e;
    else
        e->Delete();
}

} // namespace

BOOL COleItemContainer::SaveCompoundDocument(LPCTSTR lpszPathName, CObject* pDocument, CException** ppError)
{
    if (ppError)
        *ppError = nullptr;
    // Create and the work below happen in memory and only Commit writes to disk, so a failure
    // while serialising leaves an existing file as it was.
    CCompoundFile file;
    COleException* pOle = new COleException;
    if (!file.Create(lpszPathName, pOle)) {
        PassOn(pOle, ppError);
        return FALSE;
    }
    try {
        // Borrowed from the local file object. Both ways out of the try block clear it, because it
        // would dangle once this function returns.
        m_lpRootStg = file.GetRootStorage();
        COleStreamFile stream;
        CFileException fe;
        if (!stream.CreateStream(m_lpRootStg, "Contents", CFile::modeReadWrite | CFile::modeCreate, &fe))
            AfxThrowFileException(fe.m_cause, fe.m_lOsError, fe.m_strFileName);
        // Makes archive errors name the document's file instead of the stream "Contents".
        stream.SetFilePath(lpszPathName);
        // The archive does not flush when it is destroyed, so an exception does not set off
        // another write. In turn, Close must be called to get the last bytes into the stream.
        CArchive ar(&stream, CArchive::store | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = pDocument;
        pDocument->Serialize(ar);
        ar.Close();
        stream.Close();
        m_lpRootStg = nullptr;
    } catch (CException* e) {
        m_lpRootStg = nullptr;
        // The storage exception is not needed once another one is under way; each path frees or
        // hands on both exactly once.
        pOle->Delete();
        PassOn(e, ppError);
        return FALSE;
    }
    if (!file.Commit(pOle)) {
        PassOn(pOle, ppError);
        return FALSE;
    }
    pOle->Delete();
    return TRUE;
}

BOOL COleItemContainer::LoadCompoundDocument(LPCTSTR lpszPathName, CObject* pDocument, CException** ppError)
{
    if (ppError)
        *ppError = nullptr;
    CCompoundFile file;
    COleException* pOle = new COleException;
    if (!file.Open(lpszPathName, pOle)) {
        PassOn(pOle, ppError);
        return FALSE;
    }
    pOle->Delete();
    try {
        m_lpRootStg = file.GetRootStorage();
        COleStreamFile stream;
        CFileException fe;
        // A compound file without the document's stream is some other program's file.
        if (!stream.OpenStream(m_lpRootStg, "Contents", CFile::modeRead, &fe))
            AfxThrowArchiveException(CArchiveException::badIndex, lpszPathName);
        // What the archive finds wrong names the document's file.
        stream.SetFilePath(lpszPathName);
        CArchive ar(&stream, CArchive::load | CArchive::bNoFlushOnDelete);
        ar.m_pDocument = pDocument;
        pDocument->Serialize(ar);
        ar.Close();
        // The storages vanish with the local file, which is fine for the items, as they have
        // copied theirs.
        m_lpRootStg = nullptr;
    } catch (CException* e) {
        m_lpRootStg = nullptr;
        PassOn(e, ppError);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// COleClientItem

COleClientItem::COleClientItem(COleItemContainer* pContainerDoc)
    : m_dwItemNumber(0), m_nDrawAspect(DVASPECT_CONTENT), m_rectPosition{10, 10, 210, 210},
      m_pDocument(nullptr), m_nItemState(emptyState)
{
    // Gives the item an empty root storage in memory, so GetStorage has something to return. The
    // name is not used as a path, since m_data is not committed.
    m_data.Create("Embedding");
    if (pContainerDoc) {
        // The number is taken first, so AddItem finds it already below the next one and leaves the
        // counter alone.
        m_dwItemNumber = pContainerDoc->GetNewItemNumber();
        pContainerDoc->AddItem(this);
    }
}

COleClientItem::~COleClientItem()
{
    if (m_pDocument)
        m_pDocument->RemoveItem(this);
}

CString COleClientItem::StorageName() const
{
    CString s;
    s.Format("Embedding %lu", m_dwItemNumber);
    return s;
}

BOOL COleClientItem::IsBlank() const
{
    // Only streams and sub-storages count; a class id or state bits alone leave the item blank.
    return GetStorage()->GetElementCount() == 0;
}

void COleClientItem::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    // Null when the archive has no document or the document is no container; then only the number
    // and aspect are transferred.
    COleItemContainer* pContainer = dynamic_cast<COleItemContainer*>(ar.m_pDocument);
    if (ar.IsStoring()) {
        ar << m_dwItemNumber;
        ar << static_cast<WORD>(m_nDrawAspect);
        if (pContainer && pContainer->m_lpRootStg) {
            COleStorage* pSub = pContainer->m_lpRootStg->CreateStorage(StorageName());
            if (!pSub)
                AfxThrowOleException(STG_E_INVALIDNAME);
            GetStorage()->CopyTo(pSub);
        }
    } else {
        WORD wAspect;
        // The number has to be read before the storage is looked up, because StorageName is built
        // from it.
        ar >> m_dwItemNumber;
        ar >> wAspect;
        m_nDrawAspect = wAspect;
        if (pContainer) {
            // The container owns the item from here, so an item whose storage is missing goes
            // when the document is cleared after the failed load.
            pContainer->AddItem(this);
            if (pContainer->m_lpRootStg) {
                COleStorage* pSub = pContainer->m_lpRootStg->OpenStorage(StorageName());
                if (!pSub)
                    AfxThrowArchiveException(CArchiveException::badIndex, ar.GetFileNameForErrors());
                pSub->CopyTo(GetStorage());
            }
        }
        m_nItemState = IsBlank() ? emptyState : loadedState;
    }
}

BOOL COleClientItem::Draw(CDC*, LPCRECT, DVASPECT)
{
    return FALSE;
}

void COleClientItem::OnChange(UINT, DWORD)
{
}

void COleClientItem::OnGetItemPosition(RECT& rPosition)
{
    rPosition = m_rectPosition;
}

BOOL COleClientItem::OnChangeItemPosition(const RECT& rectPos)
{
    m_rectPosition = rectPos;
    return TRUE;
}

void COleClientItem::OnActivate()
{
    m_nItemState = activeState;
}

void COleClientItem::OnDeactivateUI(BOOL)
{
    if (m_nItemState == activeUIState)
        m_nItemState = activeState;
}

void COleClientItem::Close()
{
    // States are ordered, so open and active items fall back to loaded while an empty one stays
    // empty.
    if (m_nItemState > loadedState)
        m_nItemState = loadedState;
}

void COleClientItem::Delete(BOOL bAutoDelete)
{
    // Removal clears m_pDocument, so the destructor does not remove the item again. Without
    // bAutoDelete the caller owns it from here.
    if (m_pDocument)
        m_pDocument->RemoveItem(this);
    if (bAutoDelete)
        delete this;
}
