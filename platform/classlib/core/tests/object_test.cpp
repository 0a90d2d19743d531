/*
 * Tests run-time class records, exceptions thrown as pointers, error-code mapping and string
 * tables. Two small classes give the first test a chain from CCircle through CShape to CObject to
 * look up, compare and create from. The exception tests throw through the AfxThrow helpers, catch
 * by pointer and give the objects back with Delete. String tables and the resource handle stay set
 * in the library between calls, so the test that sets them also resets the handle and unregisters
 * both modules before it ends.
 */
#include "platform/classlib/core/exceptions.h"
#include "platform/classlib/core/object.h"
#include "platform/classlib/core/strtable.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Has type information but no creation support; the test needs such a class to see CreateObject
// return null.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    // Reading 7 back from an object made through CreateObject shows that the constructor ran.
    int m_nRadius = 7;
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

} // namespace

TEST(RuntimeClassTest, KnowsNamesBasesAndCreatesByName)
{
    // The lookup uses the bare class name, although the class sits in an unnamed namespace.
    CRuntimeClass* pClass = CRuntimeClass::FromName("CCircle");
    ASSERT_EQ(pClass, RUNTIME_CLASS(CCircle));
    EXPECT_STREQ(pClass->m_lpszClassName, "CCircle");
    EXPECT_EQ(pClass->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);

    CObject* pOb = pClass->CreateObject();
    ASSERT_NE(pOb, nullptr);
    EXPECT_TRUE(pOb->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_FALSE(pOb->IsSerializable());
    EXPECT_EQ(DYNAMIC_DOWNCAST(CCircle, pOb)->m_nRadius, 7);
    EXPECT_EQ(DYNAMIC_DOWNCAST(CFileException, pOb), nullptr);
    // The object belongs to the caller of CreateObject; deletion through CObject relies on its
    // virtual destructor.
    delete pOb;
}

TEST(ExceptionTest, ThrownAsPointersAndCaughtByBase)
{
    // Counts the handlers entered: three single throws plus two memory throws make 5. A throw that
    // did nothing would skip the checks in its handler, and this total alone would show it.
    int caught = 0;
    try {
        AfxThrowFileException(CFileException::diskFull, 112, "out.iso");
    } catch (CException* e) {
        auto* fe = DYNAMIC_DOWNCAST(CFileException, e);
        ASSERT_NE(fe, nullptr);
        EXPECT_EQ(fe->m_cause, CFileException::diskFull);
        EXPECT_EQ(fe->m_lOsError, 112);
        char sz[256];
        EXPECT_TRUE(fe->GetErrorMessage(sz, sizeof sz));
        EXPECT_NE(std::string(sz).find("out.iso"), std::string::npos);
        e->Delete();
        ++caught;
    }
    try {
        AfxThrowArchiveException(CArchiveException::badSchema);
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::badSchema);
        e->Delete();
        ++caught;
    }
    try {
        AfxThrowUserException();
    } catch (CUserException* e) {
        char sz[8] = "x";
        EXPECT_FALSE(e->GetErrorMessage(sz, sizeof sz));
        e->Delete();
        ++caught;
    }
    // The memory exception is shared: Delete must leave it alive for the next throw.
    for (int i = 0; i < 2; ++i) {
        try {
            AfxThrowMemoryException();
        } catch (CMemoryException* e) {
            EXPECT_FALSE(e->m_bAutoDelete);
            e->Delete();
            ++caught;
        }
    }
    EXPECT_EQ(caught, 5);
}

TEST(ExceptionTest, MapsSystemErrorsToCauses)
{
    // Different errors may share a result: EACCES and EISDIR both give 5, and codes 3 and 206 both
    // give badPath, so neither mapping can be reversed.
    struct Case { int err; LONG os; int cause; } cases[] = {
        {ENOENT, 2, CFileException::fileNotFound},
        {ENOTDIR, 3, CFileException::badPath},
        {EACCES, 5, CFileException::accessDenied},
        {EISDIR, 5, CFileException::accessDenied},
        {EMFILE, 4, CFileException::tooManyOpenFiles},
        {ENOSPC, 112, CFileException::diskFull},
        {EIO, 1117, CFileException::hardIO},
        {ENAMETOOLONG, 206, CFileException::badPath},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CFileException::ErrnoToOsError(c.err), c.os) << c.err;
        EXPECT_EQ(CFileException::ErrnoToException(c.err), c.cause) << c.err;
    }
    EXPECT_EQ(CFileException::OsErrorToException(32), CFileException::sharingViolation);
}

TEST(StringTableTest, LoadsAndFormatsPlaceholders)
{
    static const AFX_STRING_ENTRY table[] = {
        {69, "Cannot create file (or folder) %1."},
        {72, "Cannot find folder %1 in the folder tree.\nUnable to add the folder %2 into the folder tree."},
        {54, "Please enter at minimum of %1 character(s). "},
        {7, "%2 before %1, 100%"},
    };
    // The handle serves here as a key that tells one module's strings from another's, so a made-up
    // number will do.
    HINSTANCE hModule = reinterpret_cast<HINSTANCE>(0x1234);
    AfxRegisterStringTable(hModule, table, sizeof table / sizeof table[0]);

    CString s;
    EXPECT_TRUE(s.LoadString(54));
    EXPECT_STREQ(s, "Please enter at minimum of %1 character(s). ");
    // A failed load empties the string instead of leaving the text of number 54 in it.
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());

    AfxFormatString1(s, 69, "\\DOCS");
    EXPECT_STREQ(s, "Cannot create file (or folder) \\DOCS.");
    AfxFormatString2(s, 72, "A", "B");
    EXPECT_STREQ(s, "Cannot find folder A in the folder tree.\nUnable to add the folder B into the folder tree.");
    // Placeholders go by number, not position: "two" fills the leading %2 and "one" the later %1.
    // The lone % at the end stays.
    AfxFormatString2(s, 7, "one", "two");
    EXPECT_STREQ(s, "two before one, 100%");
    // With one argument given, %2 becomes empty text, which leaves two spaces after "folder".
    AfxFormatString1(s, 72, "A");
    EXPECT_STREQ(s, "Cannot find folder A in the folder tree.\nUnable to add the folder  into the folder tree.");

    char buf[8];
    // Eight bytes hold 7 characters and the null; the result counts the characters without the
    // null.
    EXPECT_EQ(AfxLoadString(54, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Please ");

    CString f;
    f.Format(54u);
    EXPECT_STREQ(f, "Please enter at minimum of %1 character(s). ");

    // The resource module's own text wins over another module's entry with the same number.
    HINSTANCE hOther = reinterpret_cast<HINSTANCE>(0x5678);
    AfxSetString(hOther, 54, "other");
    EXPECT_TRUE(s.LoadString(54));
    EXPECT_STREQ(s, "Please enter at minimum of %1 character(s). ");
    AfxSetResourceHandle(hOther);
    EXPECT_TRUE(s.LoadString(54));
    EXPECT_STREQ(s, "other");
    AfxSetResourceHandle(nullptr);
    AfxUnregisterStringTable(hOther);
    AfxUnregisterStringTable(hModule);
    // An entry left behind in either module would make this load succeed.
    EXPECT_FALSE(s.LoadString(54));
}

TEST(StringTableTest, ExtractsSubStrings)
{
    CString s;
    // Three separators make four fields, 0 to 3, the last two empty. Index 4 also gives an empty
    // string, so the return value is what tells an empty field from a missing one.
    const char* full = "Log Files (*.log)|*.log||";
    struct Case { int i; BOOL ok; const char* want; } cases[] = {
        {0, TRUE, "Log Files (*.log)"}, {1, TRUE, "*.log"}, {2, TRUE, ""}, {3, TRUE, ""}, {4, FALSE, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AfxExtractSubString(s, full, c.i, '|'), c.ok) << c.i;
        EXPECT_STREQ(s, c.want) << c.i;
    }
}
