/*
 * These tests run the lists, arrays and maps through insertion, removal, search and iteration, and
 * send some of them through an archive and back. Small integers disguised as pointers serve as
 * elements, so a whole list can be compared with a vector of numbers. Serialized collections share
 * one CMemFile without separators and must be read in the order they were written.
 */
#include "platform/classlib/core/collections.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// GetNext returns the element at pos and moves pos on, leaving null after the tail, which ends the
// loop.
std::vector<int> Walk(const CPtrList& list)
{
    std::vector<int> v;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        v.push_back(static_cast<int>(reinterpret_cast<intptr_t>(list.GetNext(pos))));
    return v;
}

// The result is only stored and compared, never dereferenced. P(0) is a null pointer and still
// counts as an ordinary element.
void* P(intptr_t n)
{
    return reinterpret_cast<void*>(n);
}

// A serializable object with one number, enough to tell list elements apart after loading.
class CItem : public CObject {
    DECLARE_SERIAL(CItem)
public:
    // Loading creates the object first and fills it afterwards, so a constructor without arguments
    // is needed besides the one taking a value.
    CItem() = default;
    explicit CItem(LONG n) : m_n(n) {}
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            ar << m_n;
        else
            ar >> m_n;
    }
    LONG m_n = 0;
};
IMPLEMENT_SERIAL(CItem, CObject, 1)

} // namespace

TEST(ListTest, PositionsInsertRemoveAndFind)
{
    CPtrList list;
    POSITION p2 = list.AddTail(P(2));
    list.AddHead(P(1));
    POSITION p4 = list.AddTail(P(4));
    list.InsertAfter(p2, P(3));
    // A null position means the end of the list that the call faces: InsertBefore puts the element
    // at the head, InsertAfter at the tail.
    list.InsertBefore(nullptr, P(0));
    list.InsertAfter(nullptr, P(5));
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(list.GetCount(), 6);

    EXPECT_EQ(list.Find(P(4)), p4);
    // The search begins after the given position, so the element at p2 itself is not found again.
    EXPECT_EQ(list.Find(P(2), p2), nullptr);
    EXPECT_EQ(list.FindIndex(2), p2);
    EXPECT_EQ(list.FindIndex(6), nullptr);
    EXPECT_EQ(list.FindIndex(-1), nullptr);

    // From here on p2 is no longer valid, since its node is gone.
    list.RemoveAt(p2);
    EXPECT_EQ(list.RemoveHead(), P(0));
    EXPECT_EQ(list.RemoveTail(), P(5));
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 3, 4}));

    std::vector<int> back;
    // The backward walk checks the other set of links, which the removals had to repair as well.
    for (POSITION pos = list.GetTailPosition(); pos;)
        back.push_back(static_cast<int>(reinterpret_cast<intptr_t>(list.GetPrev(pos))));
    EXPECT_EQ(back, (std::vector<int>{4, 3, 1}));

    CPtrList other;
    other.AddTail(P(8));
    other.AddTail(P(9));
    // The elements of other go in as a block and keep their order, 8 before 9. They are copied, so
    // the same list can be added again at the tail.
    list.AddHead(&other);
    list.AddTail(&other);
    EXPECT_EQ(Walk(list), (std::vector<int>{8, 9, 1, 3, 4, 8, 9}));
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
}

TEST(ListTest, ObjectListAndStringListSerialize)
{
    CObList list;
    for (LONG i = 0; i < 3; ++i)
        list.AddTail(new CItem(i * 10));
    CStringList names;
    names.AddTail("a");
    names.AddTail(CString("bcd"));
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        list.Serialize(ar);
        names.Serialize(ar);
        ar.Close();
    }
    // The file still stands behind the last byte written.
    file.SeekToBegin();
    CObList back;
    CStringList backNames;
    {
        CArchive ar(&file, CArchive::load);
        back.Serialize(ar);
        backNames.Serialize(ar);
    }
    ASSERT_EQ(back.GetCount(), 3);
    LONG want = 0;
    for (POSITION pos = back.GetHeadPosition(); pos; want += 10) {
        CItem* p = static_cast<CItem*>(back.GetNext(pos));
        EXPECT_EQ(p->m_n, want);
        // Deleting here is fine because GetNext has already moved pos on. The lists hold plain
        // pointers and do not free the objects, so the test does so for the loaded and the
        // original ones.
        delete p;
    }
    ASSERT_EQ(backNames.GetCount(), 2);
    EXPECT_STREQ(backNames.GetHead(), "a");
    EXPECT_STREQ(backNames.GetTail(), "bcd");
    EXPECT_NE(backNames.Find("bcd"), nullptr);
    for (POSITION pos = list.GetHeadPosition(); pos;)
        delete list.GetNext(pos);
}

TEST(ArrayTest, InsertRemoveGrowAndSerialize)
{
    CStringArray a;
    a.Add("one");
    a.Add("three");
    a.InsertAt(1, "two");
    // The array has three elements, so growing to index 5 fills 3 and 4 with empty strings.
    a.SetAtGrow(5, "six");
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_EQ(a.GetUpperBound(), 5);
    EXPECT_STREQ(a[1], "two");
    EXPECT_TRUE(a[3].IsEmpty());
    // Takes out just the two filler elements, which moves "six" from index 5 to 3.
    a.RemoveAt(3, 2);
    EXPECT_EQ(a.GetSize(), 4);
    EXPECT_STREQ(a.GetAt(3), "six");
    // A count past the end is cut to what is there: two elements go, two stay.
    a.RemoveAt(2, 100);
    EXPECT_EQ(a.GetSize(), 2);

    CDWordArray d;
    // More than 0xFFFF elements, so the stored count needs its 32-bit form.
    for (DWORD i = 0; i < 70000; ++i)
        d.Add(i * 3);
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        a.Serialize(ar);
        d.Serialize(ar);
        ar.Close();
    }
    file.SeekToBegin();
    CStringArray a2;
    CDWordArray d2;
    CArchive ar(&file, CArchive::load);
    a2.Serialize(ar);
    d2.Serialize(ar);
    ASSERT_EQ(a2.GetSize(), 2);
    EXPECT_STREQ(a2[0], "one");
    ASSERT_EQ(d2.GetSize(), 70000);
    EXPECT_EQ(d2[69999], 69999u * 3);
}

TEST(MapTest, LookupRemoveAndVisitEveryEntry)
{
    CMapStringToPtr map;
    for (int i = 0; i < 100; ++i) {
        CString key;
        key.Format("key%d", i);
        map.SetAt(key, P(i));
    }
    // Assigning through the index operator replaces the value of an existing key, so the count
    // stays at 100.
    map["key5"] = P(500);
    EXPECT_EQ(map.GetCount(), 100);
    void* v = nullptr;
    EXPECT_TRUE(map.Lookup("key5", v));
    EXPECT_EQ(v, P(500));
    EXPECT_FALSE(map.Lookup("nokey", v));
    EXPECT_TRUE(map.RemoveKey("key7"));
    EXPECT_FALSE(map.RemoveKey("key7"));

    // A map gives its entries in no promised order, so the keys are gathered in a set and counted:
    // 100 less the removed key7 makes 99.
    std::set<std::string> seen;
    POSITION pos = map.GetStartPosition();
    while (pos) {
        CString key;
        void* value;
        map.GetNextAssoc(pos, key, value);
        seen.insert(static_cast<LPCTSTR>(key));
    }
    EXPECT_EQ(seen.size(), 99u);
    EXPECT_EQ(seen.count("key7"), 0u);

    CMapWordToPtr words;
    EXPECT_EQ(words.GetStartPosition(), nullptr);
    // Indexing a missing key creates its entry.
    words[3] = P(1);
    WORD k;
    void* pv;
    pos = words.GetStartPosition();
    words.GetNextAssoc(pos, k, pv);
    EXPECT_EQ(k, 3);
    // The position turns null as the last entry is handed out, not on a further call.
    EXPECT_EQ(pos, nullptr);
}
