/*
 * Saves and loads the lists, arrays and string map through an archive, and registers the run-time
 * class data of every container. Each Serialize lets CObject go first, then handles a count
 * followed by the elements, in one branch for storing and one for loading that must stay mirror
 * images. On loading, the count is checked against the bytes left before any element is added. The
 * WORD and DWORD arrays share one template for this.
 */
#include "platform/classlib/core/collections.h"

// The DYNAMIC classes get type information only and have no Serialize of their own here; the
// SERIAL ones each have one below.
IMPLEMENT_DYNAMIC(CPtrList, CObject)
IMPLEMENT_SERIAL(CObList, CObject, 0)
IMPLEMENT_SERIAL(CStringList, CObject, 0)
IMPLEMENT_DYNAMIC(CPtrArray, CObject)
IMPLEMENT_SERIAL(CObArray, CObject, 0)
IMPLEMENT_SERIAL(CByteArray, CObject, 0)
IMPLEMENT_SERIAL(CWordArray, CObject, 0)
IMPLEMENT_SERIAL(CDWordArray, CObject, 0)
IMPLEMENT_DYNAMIC(CUIntArray, CObject)
IMPLEMENT_SERIAL(CStringArray, CObject, 0)
IMPLEMENT_DYNAMIC(CMapStringToPtr, CObject)
IMPLEMENT_SERIAL(CMapStringToString, CObject, 0)
IMPLEMENT_DYNAMIC(CMapPtrToPtr, CObject)
IMPLEMENT_DYNAMIC(CMapWordToPtr, CObject)

namespace {

// Arrays of fixed-size values: a count that needs more bytes than the file holds is refused
// before the array grows.
template <class Array, class T>
void SerializeValues(CArchive& ar, Array& array)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(array.GetSize()));
        for (INT_PTR i = 0; i < array.GetSize(); ++i)
            ar << array.GetAt(i);
    } else {
        DWORD n = ar.ReadCount();
        // Widened before multiplying: 0x40000000 DWORDs need 0x100000000 bytes, which would be 0
        // in 32 bits and pass the check.
        ar.EnsureRemaining(static_cast<ULONGLONG>(n) * sizeof(T));
        array.SetSize(n);
        for (DWORD i = 0; i < n; ++i) {
            T v;
            ar >> v;
            array.SetAt(i, v);
        }
    }
}

} // namespace

void CObList::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetCount()));
        for (Node* p = m_pNodeHead; p; p = p->pNext)
            ar << p->data;
    } else {
        // Each element takes at least a two-byte tag.
        DWORD n = ar.ReadCount();
        ar.EnsureRemaining(static_cast<ULONGLONG>(n) * 2);
        while (n--) {
            CObject* pOb;
            ar >> pOb;
            // Loading appends, so objects already in the list stay in front of the loaded ones.
            AddTail(pOb);
        }
    }
}

void CStringList::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetCount()));
        for (Node* p = m_pNodeHead; p; p = p->pNext)
            ar << p->data;
    } else {
        DWORD n = ar.ReadCount();
        // Charges a single byte per string as a lower bound; the reads below deal with the real
        // lengths.
        ar.EnsureRemaining(n);
        while (n--) {
            CString s;
            ar >> s;
            AddTail(s);
        }
    }
}

void CObArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetSize()));
        for (INT_PTR i = 0; i < GetSize(); ++i)
            ar << GetAt(i);
    } else {
        DWORD n = ar.ReadCount();
        ar.EnsureRemaining(static_cast<ULONGLONG>(n) * 2);
        // Loading replaces the contents: the array takes the stored size and the loop overwrites
        // each slot.
        SetSize(n);
        for (DWORD i = 0; i < n; ++i) {
            CObject* pOb;
            ar >> pOb;
            SetAt(i, pOb);
        }
    }
}

void CByteArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetSize()));
        ar.Write(GetData(), static_cast<UINT>(GetSize()));
    } else {
        DWORD n = ar.ReadCount();
        ar.EnsureRemaining(n);
        SetSize(n);
        // An empty array skips the read, as GetData may be null then. A short read throws instead
        // of passing off the zero-filled tail as data.
        if (n && ar.Read(GetData(), n) != n)
            AfxThrowArchiveException(CArchiveException::endOfFile, ar.GetFileNameForErrors());
    }
}

void CWordArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    SerializeValues<CWordArray, WORD>(ar, *this);
}

void CDWordArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    SerializeValues<CDWordArray, DWORD>(ar, *this);
}

void CStringArray::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetSize()));
        for (INT_PTR i = 0; i < GetSize(); ++i)
            ar << m_data[static_cast<size_t>(i)];
    } else {
        DWORD n = ar.ReadCount();
        ar.EnsureRemaining(n);
        SetSize(n);
        for (DWORD i = 0; i < n; ++i)
            ar >> m_data[i];
    }
}

void CMapStringToString::Serialize(CArchive& ar)
{
    CObject::Serialize(ar);
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<DWORD>(GetCount()));
        POSITION pos = GetStartPosition();
        // An empty map yields a null start position, so nothing follows its count. Pairs go out in
        // bucket order, not in the order they were added.
        while (pos) {
            CString key, value;
            GetNextAssoc(pos, key, value);
            ar << key;
            ar << value;
        }
    } else {
        DWORD n = ar.ReadCount();
        ar.EnsureRemaining(static_cast<ULONGLONG>(n) * 2);
        while (n--) {
            CString key, value;
            ar >> key;
            ar >> value;
            // Loading merges: a key already in the map takes the loaded value, other keys stay.
            SetAt(key, value);
        }
    }
}
