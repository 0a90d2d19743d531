/*
 * Keeps a linked list of class descriptors and answers run-time type questions from it. Static
 * AFX_CLASSINIT objects push their descriptors onto the list, and FromName searches it by name.
 * Type checks don't use that list: IsKindOf gets the object's descriptor through the virtual
 * GetRuntimeClass and follows its base pointers. The list's lock and head sit inside functions so
 * that they exist before the first registration, whichever source file's statics run first.
 */
#include "platform/classlib/core/object.h"


#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Registration happens while libraries load; a library loaded later (dlopen) registers from
// another thread's point of view, so the chain is guarded.
std::mutex& ClassChainLock()
{
    static std::mutex lock;
    return lock;
}

CRuntimeClass*& ClassChainHead()
{
    static CRuntimeClass* head = nullptr;
    return head;
}

} // namespace

CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(RUNTIME_CLASS(CObject));

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass)
{
    // The newest class goes to the front, so if two classes register the same name, FromName
    // returns the later one.
    std::lock_guard<std::mutex> guard(ClassChainLock());
    pNewClass->m_pNextClass = ClassChainHead();
    ClassChainHead() = pNewClass;
}

CObject* CRuntimeClass::CreateObject() const
{
    if (!m_pfnCreateObject)
        return nullptr;
    return m_pfnCreateObject();
}

// A class counts as derived from itself. The walk ends at CObject, whose base is null, so a null
// pBaseClass gives FALSE.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p; p = p->m_pBaseClass)
        if (p == pBaseClass)
            return TRUE;
    return FALSE;
}

CRuntimeClass* CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    std::lock_guard<std::mutex> guard(ClassChainLock());
    for (CRuntimeClass* p = ClassChainHead(); p; p = p->m_pNextClass)
        if (std::strcmp(p->m_lpszClassName, lpszClassName) == 0)
            return p;
    return nullptr;
}

CRuntimeClass* CObject::GetRuntimeClass() const
{
    return RUNTIME_CLASS(CObject);
}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const
{
    // Classes declared with IMPLEMENT_DYNAMIC or IMPLEMENT_DYNCREATE get schema 0xFFFF and so
    // answer FALSE here.
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive&)
{
}

void CObject::AssertValid() const
{
}

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject)
{
    if (pObject && pObject->IsKindOf(pClass))
        return pObject;
    return nullptr;
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine)
{
    // The null check must come first because AssertValid is a virtual call; AfxAssertFailedLine
    // doesn't return.
    if (!pOb)
        AfxAssertFailedLine(lpszFileName, nLine, "object pointer is null");
    pOb->AssertValid();
}

void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpression)
{
    std::fprintf(stderr, "%s(%d): assertion failed: %s\n", lpszFileName, nLine, lpszExpression);
    std::abort();
}
