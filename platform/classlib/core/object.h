// Root object class with run-time class information, dynamic creation and serialisation.
#pragma once

#include "platform/win32/wintypes.h"

class CArchive;
class CObject;

// A class whose schema carries this bit accepts older schemas on loading; Serialize asks the
// archive for the schema it met (CArchive::GetObjectSchema).
#define VERSIONABLE_SCHEMA (0x80000000)

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;                      // 0xFFFF: the class cannot be stored
    CObject* (*m_pfnCreateObject)();     // null: not dynamically creatable
    CRuntimeClass* m_pBaseClass;
    CRuntimeClass* m_pNextClass;         // chain of every registered class

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;

    // The registered class of that name, or null.
    static CRuntimeClass* FromName(LPCSTR lpszClassName);

    // Archive form of a class reference: schema (16-bit), name length (16-bit), name.
    void Store(CArchive& ar) const;
    // Reads the form above and returns the registered class, or null when the name is unknown.
    static CRuntimeClass* Load(CArchive& ar, UINT* pwSchemaNum);
};

// Registers a class in the chain FromName walks; one static instance per class.
struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(CRuntimeClass* pNewClass);
};

class CObject {
public:
    virtual CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;

    BOOL IsKindOf(const CRuntimeClass* pClass) const;
    BOOL IsSerializable() const;

    virtual void Serialize(CArchive& ar);
    virtual void AssertValid() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;

private:
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                       \
public:                                                   \
    static CRuntimeClass class##class_name;               \
    CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                     \
    DECLARE_DYNAMIC(class_name)                           \
    static CObject* CreateObject();

#define DECLARE_SERIAL(class_name)                        \
    DECLARE_DYNCREATE(class_name)                         \
    friend CArchive& operator>>(CArchive& ar, class_name*& pOb);

#define VX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                    \
    CRuntimeClass class_name::class##class_name = {#class_name, sizeof(class_name), (wSchema),     \
                                                   (pfnNew), RUNTIME_CLASS(base_class_name),       \
                                                   nullptr};                                       \
    static AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                           \
    CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    VX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                       \
    CObject* class_name::CreateObject() { return new class_name; }             \
    VX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define IMPLEMENT_SERIAL(class_name, base_class_name, wSchema)                                  \
    CObject* class_name::CreateObject() { return new class_name; }                              \
    VX_IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, class_name::CreateObject)   \
    [[maybe_unused]] CArchive& operator>>(CArchive& ar, class_name*& pOb)                       \
    {                                                                                           \
        pOb = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));               \
        return ar;                                                                              \
    }

// Checked downcast: null when the object is not of that class.
#define DYNAMIC_DOWNCAST(class_name, object) \
    (static_cast<class_name*>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))
#define STATIC_DOWNCAST(class_name, object) (static_cast<class_name*>(object))

CObject* AfxDynamicDownCast(CRuntimeClass* pClass, CObject* pObject);

#define ASSERT_VALID(pOb) AfxAssertValidObject((pOb), __FILE__, __LINE__)
void AfxAssertValidObject(const CObject* pOb, LPCSTR lpszFileName, int nLine);

// Debug checks: active in builds without NDEBUG; VERIFY always evaluates its expression.
#ifdef NDEBUG
#define ASSERT(f) ((void)0)
#else
#define ASSERT(f) ((f) ? (void)0 : AfxAssertFailedLine(__FILE__, __LINE__, #f))
#endif
#define VERIFY(f) ((f) ? (void)0 : ASSERT(f))
#define ASSERT_KINDOF(class_name, object) ASSERT((object)->IsKindOf(RUNTIME_CLASS(class_name)))
#define TRACE(...) ((void)0)
#define TRACE0(sz) ((void)0)
#define TRACE1(sz, p1) ((void)0)
#define TRACE2(sz, p1, p2) ((void)0)
#define TRACE3(sz, p1, p2, p3) ((void)0)

[[noreturn]] void AfxAssertFailedLine(LPCSTR lpszFileName, int nLine, LPCSTR lpszExpression);
