/*
 * These tests pin down the bytes CArchive writes and check that reading them back gives the same
 * values or the expected error. Store runs a writer lambda on an archive over a CMemFile and
 * returns the bytes; Load runs a reader lambda on such bytes and turns a thrown CArchiveException
 * into a plain number that a test can compare. The expected streams are built by hand from Hex,
 * Text and Concat, so the layout is checked independently of the reader. Three small serializable
 * classes supply the objects, and their schema numbers and name lengths appear literally in those
 * streams.
 */
#include "platform/classlib/core/archive.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A node with children, stored as the layout's folder records are: its fields, then the child
// count and each child as an object.
class CLeafNode : public CObject {
    DECLARE_SERIAL(CLeafNode)
public:
    ~CLeafNode() override
    {
        // A node owns its children, so deleting a root frees the whole tree. Children must
        // therefore come from new and belong to one parent only.
        for (CLeafNode* p : m_children)
            delete p;
    }
    // The load branch must read in exactly the order of the store branch, because the stream has
    // no field names. Streaming a child pointer calls Serialize again for that child, so a tree is
    // written depth first and nesting depth becomes call depth.
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_dwNumber;
            ar << m_strName;
            ar.WriteCount(static_cast<DWORD>(m_children.size()));
            for (CLeafNode* p : m_children)
                ar << p;
        } else {
            ar >> m_dwNumber;
            ar >> m_strName;
            DWORD n = ar.ReadCount();
            for (DWORD i = 0; i < n; ++i) {
                // If reading the child throws, p has not been added yet, while the children
                // already read stay in m_children and are freed with this node. The truncation
                // test relies on this for its half-read trees.
                CLeafNode* p = nullptr;
                ar >> p;
                m_children.push_back(p);
            }
        }
    }
    DWORD m_dwNumber = 0;
    CString m_strName;
    std::vector<CLeafNode*> m_children;
};
// The schema 2 is written after the tag of a new class, as the bytes 02 00 in the expected streams
// below.
IMPLEMENT_SERIAL(CLeafNode, CObject, 2)

class CTrackItem : public CObject {
    DECLARE_SERIAL(CTrackItem)
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_w;
        else
            ar >> m_w;
    }
    WORD m_w = 0;
};
IMPLEMENT_SERIAL(CTrackItem, CObject, 2)

// Accepts every schema up to its own and remembers the one it met.
class CVersioned : public CObject {
    DECLARE_SERIAL(CVersioned)
public:
    void Serialize(CArchive& ar) override
    {
        // No field is read or written, so a stored record ends right after its tag. The schema can
        // be asked for only while the object is being loaded, which is why it is kept in a member
        // for the test to look at later.
        if (ar.IsLoading())
            m_nSchemaSeen = ar.GetObjectSchema();
    }
    UINT m_nSchemaSeen = 0;
};
// Registered as version 3 with the versionable flag; without the flag a stream with schema 1 would
// be refused, as a CTrackItem with the wrong schema is.
IMPLEMENT_SERIAL(CVersioned, CObject, VERSIONABLE_SCHEMA | 3)

Bytes Store(const std::function<void(CArchive&)>& write)
{
    // The file is declared outside the inner block so that it outlives the archive, which holds a
    // pointer to it.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        // Close pushes the archive's buffered bytes into the file; the length taken below would
        // otherwise miss them.
        ar.Close();
    }
    Bytes out(file.GetLength());
    // Writing left the position at the end, so the read has to start from a rewound file.
    file.SeekToBegin();
    file.Read(out.data(), static_cast<UINT>(out.size()));
    return out;
}

// Runs the reader on a copy of the bytes; returns the archive exception's cause, or -1.
int Load(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    // CMemFile wants a writable buffer, hence the copy. An empty input gets one dummy byte so that
    // data() is a real pointer, but the size passed on is still that of the original, 0, and the
    // reader meets the end of file at once.
    Bytes copy = bytes;
    if (copy.empty())
        copy.push_back(0);
    CMemFile file(copy.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    try {
        read(ar);
    } catch (CArchiveException* e) {
        // The cause is copied out first, since Delete destroys the exception object. Only archive
        // exceptions are turned into a number; a file exception would leave this function and fail
        // the test.
        int cause = e->m_cause;
        e->Delete();
        return cause;
    }
    return -1;
}

// Taking int lets the lists mix values above 0x7F with character literals without narrowing
// errors; each value is cut to its low byte.
Bytes Hex(std::initializer_list<int> values)
{
    Bytes b;
    for (int v : values)
        b.push_back(static_cast<BYTE>(v));
    return b;
}

// The first argument is a copy, so a shared prefix such as cls can be extended several times
// without changing it.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

TEST(ArchiveTest, ValuesAreLittleEndianAndFileTimesLowHalfFirst)
{
    FILETIME ft = {0x11223344u, 0x55667788u};
    Bytes b = Store([&](CArchive& ar) {
        ar << static_cast<BYTE>(0xAB) << static_cast<WORD>(0x1234) << static_cast<LONG>(-2)
           << static_cast<DWORD>(0xDEADBEEF) << ft << 1.5f << 0.25;
    });
    // There is no padding between values: 1 + 2 + 4 + 4 + 8 + 4 + 8 = 31 bytes. The LONG -2 is FE
    // FF FF FF, 1.5f is 0x3FC00000 and 0.25 is 0x3FD0000000000000, each with the low byte first.
    Bytes want = Hex({0xAB, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0xEF, 0xBE, 0xAD, 0xDE,
                      0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55,
                      0x00, 0x00, 0xC0, 0x3F, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F});
    EXPECT_EQ(b, want);

    BYTE by; WORD w; LONG l; DWORD dw; FILETIME ft2; float f; double d;
    EXPECT_EQ(Load(b, [&](CArchive& ar) { ar >> by >> w >> l >> dw >> ft2 >> f >> d; }), -1);
    EXPECT_EQ(by, 0xAB);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(dw, 0xDEADBEEFu);
    EXPECT_EQ(ft2.dwLowDateTime, ft.dwLowDateTime);
    EXPECT_EQ(ft2.dwHighDateTime, ft.dwHighDateTime);
    // Exact comparison is fine here because 1.5 and 0.25 have exact binary forms.
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, 0.25);
}

TEST(ArchiveTest, StringLengthPrefixes)
{
    // A length up to 254 takes one byte. From 255 on, FF is followed by a 16-bit length, so 300 =
    // 0x012C gives FF 2C 01. From 65534 on, FF FF FF is followed by 32 bits, so 70000 = 0x00011170
    // gives 70 11 01 00. The switch comes at 65534 and not at 65535 because the 16-bit value
    // 0xFFFE is not accepted as a length.
    struct Case { int nLen; Bytes prefix; } cases[] = {
        {0, Hex({0x00})},
        {13, Hex({0x0D})},
        {254, Hex({0xFE})},
        {255, Hex({0xFF, 0xFF, 0x00})},
        {300, Hex({0xFF, 0x2C, 0x01})},
        {65533, Hex({0xFF, 0xFD, 0xFF})},
        {65534, Hex({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {65535, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {70000, Hex({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const Case& c : cases) {
        std::string text(c.nLen, 'x');
        // Cycling letters make a dropped or shifted byte show up in the comparison, which a run of
        // one letter would hide.
        for (int i = 0; i < c.nLen; ++i)
            text[i] = static_cast<char>('a' + i % 26);
        CString s(text.c_str());
        Bytes b = Store([&](CArchive& ar) { ar << s; });
        EXPECT_EQ(b, Concat(c.prefix, Text(text))) << c.nLen;
        CString back;
        EXPECT_EQ(Load(b, [&](CArchive& ar) { ar >> back; }), -1) << c.nLen;
        EXPECT_EQ(back, s) << c.nLen;
    }
}

TEST(ArchiveTest, CountsEscapeAtFFFF)
{
    // A count takes two bytes up to 0xFFFE. The word 0xFFFF announces a 32-bit count, so the count
    // 0xFFFF itself has to use the long form too: FF FF, then FF FF 00 00.
    struct Case { DWORD n; Bytes bytes; } cases[] = {
        {0, Hex({0x00, 0x00})},
        {300, Hex({0x2C, 0x01})},
        {0xFFFE, Hex({0xFE, 0xFF})},
        {0xFFFF, Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00})},
        {0x12345678, Hex({0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12})},
    };
    for (const Case& c : cases) {
        Bytes b = Store([&](CArchive& ar) { ar.WriteCount(c.n); });
        EXPECT_EQ(b, c.bytes) << c.n;
        DWORD back = 0;
        EXPECT_EQ(Load(b, [&](CArchive& ar) { back = ar.ReadCount(); }), -1);
        EXPECT_EQ(back, c.n);
    }
}

TEST(ArchiveTest, FirstObjectOfAClassCarriesItsNameLaterOnesItsIndex)
{
    CLeafNode root;
    for (DWORD i = 0; i < 300; ++i) {
        auto* p = new CLeafNode;
        p->m_dwNumber = i;
        root.m_children.push_back(p);
    }
    // Calling Serialize directly, instead of streaming a pointer, writes the root without a tag
    // and gives it no index. Reading must then do the same, as it does below.
    Bytes b = Store([&](CArchive& ar) { root.Serialize(ar); });

    // Root fields without a tag, the count, then the first child behind the full class tag.
    Bytes head = Concat(Hex({0, 0, 0, 0, 0x00, 0x2C, 0x01, 0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00}),
                        Text("CLeafNode"));
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + head.size()), head);
    // Every later child: 0x8000 + 1, since the class took index 1 (the first child index 2).
    size_t recordSize = 4 + 1 + 2;
    // Starts at the tag of the second child, behind the 22 bytes of head and the first child's 7.
    // Each step passes a 2-byte tag and a record, so the walk ends at 29 + 299 * 9 = 2720.
    size_t at = head.size() + recordSize;
    for (int i = 1; i < 300; ++i, at += 2 + recordSize) {
        // Fatal on purpose: the two reads below would run past the vector if the stream were too
        // short.
        ASSERT_LT(at + 1, b.size());
        EXPECT_EQ(b[at], 0x01) << i;
        EXPECT_EQ(b[at + 1], 0x80) << i;
    }
    // Ending exactly at the size shows that nothing else was written between or after the
    // children.
    EXPECT_EQ(at, b.size());

    CLeafNode back;
    EXPECT_EQ(Load(b, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    ASSERT_EQ(back.m_children.size(), 300u);
    for (DWORD i = 0; i < 300; ++i)
        EXPECT_EQ(back.m_children[i]->m_dwNumber, i);
}

TEST(ArchiveTest, ClassesAndObjectsShareOneRunningIndex)
{
    // Stack objects will do for storing, since the archive only notes their addresses. They must
    // stay alive and in place while it is open, because the address is how the second write of t1
    // is recognized.
    CTrackItem t1, t2;
    CLeafNode n1, n2;
    Bytes b = Store([&](CArchive& ar) {
        ar << &t1;                    // class CTrackItem = 1, t1 = 2
        ar << static_cast<CObject*>(nullptr);
        ar << &n1;                    // class CLeafNode = 3, n1 = 4
        ar << &t2;                    // tag 0x8001, t2 = 5
        ar << &n2;                    // tag 0x8003, n2 = 6
        ar << &t1;                    // back reference to object 2
    });
    // The four zero bytes are two things: the WORD of t1 and the tag of the null pointer. The null
    // takes no index, so the next class gets 3.
    Bytes want = Concat(Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}), Text("CTrackItem")),
                        Hex({0x00, 0x00, 0x00, 0x00}));
    want = Concat(Concat(want, Hex({0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00})), Text("CLeafNode"));
    want = Concat(want, Hex({0, 0, 0, 0, 0x00, 0x00, 0x00}));
    // Tag 0x8001 names class 1 with the high bit set, followed by the WORD of t2.
    want = Concat(want, Hex({0x01, 0x80, 0x00, 0x00}));
    want = Concat(want, Hex({0x03, 0x80, 0, 0, 0, 0, 0x00, 0x00, 0x00}));
    // A back reference is the bare object index, with no fields behind it.
    want = Concat(want, Hex({0x02, 0x00}));
    EXPECT_EQ(b, want);

    CObject* read[6] = {};
    EXPECT_EQ(Load(b, [&](CArchive& ar) {
        for (CObject*& p : read)
            ar >> p;
    }), -1);
    EXPECT_TRUE(read[0]->IsKindOf(RUNTIME_CLASS(CTrackItem)));
    EXPECT_EQ(read[1], nullptr);
    EXPECT_TRUE(read[2]->IsKindOf(RUNTIME_CLASS(CLeafNode)));
    EXPECT_TRUE(read[3]->IsKindOf(RUNTIME_CLASS(CTrackItem)));
    EXPECT_TRUE(read[4]->IsKindOf(RUNTIME_CLASS(CLeafNode)));
    EXPECT_EQ(read[5], read[0]);
    // Only the first five are deleted: read[5] is the same object as read[0], and deleting the
    // null in read[1] does nothing.
    for (int i = 0; i < 5; ++i)
        delete read[i];
}

TEST(ArchiveTest, LongTagsFromIndex7FFF)
{
    // MapObject uses up an index without writing a byte, so 0x7FFD dummies bring the archive to
    // the edge of the short tags while the stream stays small enough to spell out.
    std::vector<CTrackItem> others(0x7FFD);
    CLeafNode a, b;
    Bytes bytes = Store([&](CArchive& ar) {
        for (CTrackItem& t : others)
            ar.MapObject(&t);         // indexes 1 .. 0x7FFD
        ar << &a;                     // class 0x7FFE, a = 0x7FFF
        ar << &b;                     // class tag still short: 0x8000 | 0x7FFE
        ar << &a;                     // object back reference 0x7FFF: long form
        ar << &b;                     // 0x8000 + the object index of b (0x8000): long form
    });
    Bytes record = Hex({0, 0, 0, 0, 0x00, 0x00, 0x00});
    Bytes want = Concat(Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00}), Text("CLeafNode")), record);
    // The short class tag is 0x8000 | 0x7FFE = 0xFFFE, the highest one possible; the next would be
    // 0xFFFF, which already marks a new class.
    want = Concat(Concat(want, Hex({0xFE, 0xFF})), record);
    // The long form is the word 0x7FFF followed by a 32-bit index. Index 0x7FFF needs it because
    // it would look like that marker, and 0x8000 because it would carry the class bit.
    want = Concat(want, Hex({0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}));
    want = Concat(want, Hex({0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(bytes, want);

    // A class whose index is past the short range gets the long class tag.
    CTrackItem c1, c2;
    Bytes more = Store([&](CArchive& ar) {
        for (CTrackItem& t : others)
            ar.MapObject(&t);
        // One more dummy than before pushes the class index from 0x7FFE to 0x7FFF.
        ar.MapObject(&a);             // 0x7FFE
        ar << &c1;                    // class 0x7FFF, c1 0x8000
        ar << &c2;                    // long class tag 0x80000000 | 0x7FFF
    });
    // After the WORD of c1 comes the marker FF 7F, then 0x80007FFF with its low byte first, then
    // the WORD of c2. In the long form the class bit is the top bit of the 32-bit value.
    Bytes tail = Concat(Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}), Text("CTrackItem")),
                        Hex({0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(more, tail);

    // Reading maps the same indexes and resolves both long forms.
    std::vector<CTrackItem> sink(0x7FFD);
    CObject* read[4] = {};
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) {
        for (CTrackItem& t : sink)
            ar.MapObject(&t);
        for (CObject*& p : read)
            ar >> p;
    }), -1);
    EXPECT_EQ(read[2], read[0]);
    EXPECT_EQ(read[3], read[1]);
    EXPECT_NE(read[0], read[1]);
    // The last two entries are back references to the first two, so deleting these frees
    // everything.
    delete read[0];
    delete read[1];
    CObject* r2[2] = {};
    EXPECT_EQ(Load(more, [&](CArchive& ar) {
        for (CTrackItem& t : sink)
            ar.MapObject(&t);
        ar.MapObject(&a);
        ar >> r2[0] >> r2[1];
    }), -1);
    EXPECT_TRUE(r2[1]->IsKindOf(RUNTIME_CLASS(CTrackItem)));
    delete r2[0];
    delete r2[1];
}

TEST(ArchiveTest, SchemasAreChecked)
{
    Bytes good = Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}), Concat(Text("CTrackItem"), Hex({7, 0})));
    Bytes wrong = good;
    // Byte 2 is the low byte of the schema, behind the two bytes of the new-class tag; this turns
    // schema 2 into 3.
    wrong[2] = 0x03;
    CObject* p = nullptr;
    EXPECT_EQ(Load(good, [&](CArchive& ar) { ar >> p; }), -1);
    delete p;
    EXPECT_EQ(Load(wrong, [&](CArchive& ar) { ar >> p; }), CArchiveException::badSchema);

    // A versionable class takes an older schema and tells the object which.
    Bytes older = Concat(Hex({0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}), Text("CVersioned"));
    EXPECT_EQ(Load(older, [&](CArchive& ar) { ar >> p; }), -1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(static_cast<CVersioned*>(p)->m_nSchemaSeen, 1u);
    delete p;
}

TEST(ArchiveTest, DamagedObjectStreamsThrowTheirCause)
{
    // A valid record to put damage behind: its class takes index 1 and its object index 2. Tag
    // 0x8002 then asks for a class but hits the object, and tag 0x0001 asks for an object but hits
    // the class.
    Bytes cls = Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}), Concat(Text("CTrackItem"), Hex({7, 0})));
    // A null pWanted accepts an object of any class. The overlong name has all of its 0x1000 bytes
    // present, so it is refused for its length and not for a short stream.
    struct Case { const char* what; Bytes bytes; const CRuntimeClass* pWanted; int cause; } cases[] = {
        {"unknown class", Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x07, 0x00}), Text("CNoSuch")), nullptr,
         CArchiveException::badClass},
        {"class not stored that way", Concat(Hex({0xFF, 0xFF, 0xFF, 0xFF, 0x06, 0x00}), Text("CShape")),
         nullptr, CArchiveException::badClass},
        {"name with a NUL", Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x03, 0x00}), Hex({'C', 0, 'x'})), nullptr,
         CArchiveException::badClass},
        {"overlong name", Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x00, 0x10}), Bytes(0x1000, 'A')), nullptr,
         CArchiveException::badClass},
        {"class index never given", Hex({0x05, 0x80}), nullptr, CArchiveException::badIndex},
        {"object index never given", Hex({0x09, 0x00}), nullptr, CArchiveException::badIndex},
        {"long tag index out of range", Hex({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x80}), nullptr,
         CArchiveException::badIndex},
        {"class index pointing at an object", Concat(cls, Hex({0x02, 0x80})), nullptr,
         CArchiveException::badIndex},
        {"object index pointing at a class", Concat(cls, Hex({0x01, 0x00})), nullptr,
         CArchiveException::badIndex},
        {"object of another class than asked", cls, RUNTIME_CLASS(CLeafNode), CArchiveException::badClass},
        {"empty", Bytes(), nullptr, CArchiveException::endOfFile},
        {"half a tag", Hex({0xFF}), nullptr, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(c.bytes, [&](CArchive& ar) {
            // Two reads are needed because the cases built on cls hold one good object before the
            // bad tag. The others throw on the first read.
            for (int i = 0; i < 2; ++i)
                ar.ReadObject(c.pWanted);
        }), c.cause) << c.what;
    }
}

TEST(ArchiveTest, TruncatedAnywhereThrowsEndOfFile)
{
    CLeafNode root;
    // The lengths are chosen so that cuts fall inside each prefix form: 300 uses the 16-bit form,
    // "child" the single byte, 70000 the 32-bit form, and the count 0x10000 its own escape.
    root.m_strName = CString('n', 300);
    for (int i = 0; i < 3; ++i) {
        auto* p = new CLeafNode;
        p->m_strName = "child";
        // A grandchild makes some cuts land while several Serialize calls are nested.
        p->m_children.push_back(new CLeafNode);
        root.m_children.push_back(p);
    }
    Bytes full = Store([&](CArchive& ar) {
        root.Serialize(ar);
        CString s(static_cast<char>('z'), 70000);
        ar << s;
        ar.WriteCount(0x10000);
    });
    // The cut runs from 0 to one byte short of the full stream, so at least one byte is always
    // missing and no cut may pass as a complete read.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        Bytes part(full.begin(), full.begin() + cut);
        // Declared inside the loop and outside the lambda, so the partial tree survives the
        // exception and is freed before the next cut.
        CLeafNode back;
        int cause = Load(part, [&](CArchive& ar) {
            back.Serialize(ar);
            CString s;
            ar >> s;
            ar.ReadCount();
        });
        // Fatal so that one mistake does not print a message for each of the more than 70000 cuts.
        ASSERT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
    }
}

TEST(ArchiveTest, HugeLengthsAndCountsAreRefusedBeforeAllocating)
{
    CString s;
    // The prefix claims 0xFFFFFFF0 characters while five follow. The length must be weighed
    // against what is left in the stream, not handed to an allocation.
    EXPECT_EQ(Load(Concat(Hex({0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF}), Text("short")),
                   [&](CArchive& ar) { ar >> s; }), CArchiveException::endOfFile);
    // The 16-bit length 0xFFFE is refused outright, although its value would otherwise read as
    // 65534.
    EXPECT_EQ(Load(Concat(Hex({0xFF, 0xFE, 0xFF, 0x03}), Text("abc")), [&](CArchive& ar) { ar >> s; }),
              CArchiveException::badIndex);

    CObList list;
    CByteArray bytes;
    CDWordArray dwords;
    CStringArray strings;
    // An escape word, the count 0x7FFFFFFF and three zero bytes. No collection can be filled from
    // that, whatever its element size.
    Bytes huge = Hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00});
    EXPECT_EQ(Load(huge, [&](CArchive& ar) { list.Serialize(ar); }), CArchiveException::endOfFile);
    EXPECT_EQ(Load(huge, [&](CArchive& ar) { bytes.Serialize(ar); }), CArchiveException::endOfFile);
    EXPECT_EQ(Load(huge, [&](CArchive& ar) { dwords.Serialize(ar); }), CArchiveException::endOfFile);
    EXPECT_EQ(Load(huge, [&](CArchive& ar) { strings.Serialize(ar); }), CArchiveException::endOfFile);
    // A refused load must leave the arrays empty, not resized to the claimed count.
    EXPECT_EQ(bytes.GetSize(), 0);
    EXPECT_EQ(strings.GetSize(), 0);
}

TEST(ArchiveTest, DeepNestingIsRefusedNotOverflowed)
{
    // Each level: number, empty name, one child.
    Bytes b = Concat(Hex({0xFF, 0xFF, 0x02, 0x00, 0x09, 0x00}), Text("CLeafNode"));
    // Tag 0x8001 works at each depth because the class keeps index 1, so one 9-byte block can be
    // repeated.
    Bytes level = Hex({0x01, 0x80, 0, 0, 0, 0, 0x00, 0x01, 0x00});
    Bytes first = Hex({0, 0, 0, 0, 0x00, 0x01, 0x00});
    b = Concat(b, first);
    for (int i = 0; i < 100000; ++i)
        b.insert(b.end(), level.begin(), level.end());
    CObject* p = nullptr;
    // The innermost node promises a child that never comes, so a reader without a depth limit
    // would end in endOfFile or a stack overflow. Getting generic shows that the limit acted
    // first.
    EXPECT_EQ(Load(b, [&](CArchive& ar) { ar >> p; }), CArchiveException::generic);
}

TEST(ArchiveTest, ReadsAndWritesThroughADiskFileAcrossBufferBoundaries)
{
    std::string path = testing::TempDir() + "archive_disk.bin";
    std::vector<CString> strings;
    // Lengths run from 0 to 599, which covers both the one-byte and the 16-bit prefix and exceeds
    // the 512-byte buffer used below.
    for (int i = 0; i < 2000; ++i)
        strings.push_back(CString(static_cast<char>('a' + i % 26), i % 600));
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // A buffer of 512 bytes makes strings straddle its end at changing offsets, and the
        // 5000-byte block cannot fit in it at all.
        CArchive ar(&file, CArchive::store, 512);
        BYTE block[5000];
        for (int i = 0; i < 5000; ++i)
            block[i] = static_cast<BYTE>(i * 7);
        for (const CString& s : strings) {
            ar << s;
            ar << static_cast<DWORD>(s.GetLength());
        }
        ar.Write(block, sizeof block);
        // This text has no length prefix; its line ends are the only separators. One is CR LF and
        // the other a bare LF, and ReadString must strip both.
        ar.WriteString("line one\r\nline two\n");
        // The archive is closed before the file because its last buffered bytes still have to be
        // written through it.
        ar.Close();
        file.Close();
    }
    CFile file(path.c_str(), CFile::modeRead);
    CArchive ar(&file, CArchive::load, 512);
    for (const CString& s : strings) {
        CString back;
        DWORD n;
        ar >> back >> n;
        ASSERT_EQ(back, s);
        ASSERT_EQ(n, static_cast<DWORD>(s.GetLength()));
    }
    BYTE block[5000];
    ASSERT_EQ(ar.Read(block, sizeof block), sizeof block);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(block[i], static_cast<BYTE>(i * 7));
    CString line;
    EXPECT_TRUE(ar.ReadString(line));
    EXPECT_STREQ(line, "line one");
    EXPECT_TRUE(ar.ReadString(line));
    EXPECT_STREQ(line, "line two");
    EXPECT_FALSE(ar.ReadString(line));
    ar.Close();
    EXPECT_EQ(file.GetPosition(), file.GetLength());
    std::remove(path.c_str());
}

TEST(ArchiveTest, DirectionIsEnforced)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    BYTE b;
    // FAIL returns from the test and throws nothing, so the handler cannot swallow it. The cause
    // is named for what the archive is: a storing archive is write-only, and reading from it gives
    // writeOnly.
    try {
        ar >> b;
        FAIL();
    } catch (CArchiveException* e) {
        EXPECT_EQ(e->m_cause, CArchiveException::writeOnly);
        e->Delete();
    }
    EXPECT_TRUE(ar.IsStoring());
    EXPECT_EQ(ar.GetFile(), &file);
    ar.Abort();
}
