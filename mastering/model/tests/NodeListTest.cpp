/*
 * Exercises the sorted child lists of the layout: their orders, their look-ups and what happens
 * when two names clash. Nodes go in through AddChild, which returns the node that now stands under
 * the name: the new one, or on a clash the existing one. After a clash the new node stays outside
 * the list and the test must delete it, whereas MoveChild puts the moved node in and hands back
 * the displaced one. The settings object carries the clash result and the replace answer, so tests
 * set these before the call they check.
 */
#include "ModelTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace modeltest;

namespace {

std::vector<std::string> Names(const CFileNodeList& list)
{
    std::vector<std::string> v;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        v.push_back(static_cast<LPCSTR>(list.GetNextNode(pos)->LongName()));
    return v;
}

// A root folder on the stack for one test. The nodes added to it belong to it and are freed with
// it.
struct Folder {
    CFileNode node;
    Folder()
    {
        node.SetName("\\");
        node.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    }
    ~Folder() { node.DeleteTree(nullptr); }
    // With the default mode a clash leaves the existing node as it was, so getting back the node
    // passed in proves that it was inserted.
    CFileNode* Add(CFileNode* n, int mode = REPLACE_NEVER) { return node.AddChild(n, nullptr, mode); }
};

// Turns the replace question off, so a REPLACE_ASK clash can be settled without a dialog that
// would need an answer.
struct Settings : CVEXMARASettings {
    Settings()
    {
        m_bConfirmFileReplace = FALSE;
        m_nReplaceAnswer = ANSWER_NONE;
    }
};

// Like MakeFile, but with a chosen write time, for the modes that compare ages.
CFileNode* FileAt(const char* name, CFileNode* parent, DWORD writeLow, DWORD size = 100)
{
    WIN32_FIND_DATAA fd = FindData(name, FILE_ATTRIBUTE_NORMAL, size, "", writeLow);
    return new CFileNode(&fd, 0, nullptr, parent, PRIORITY_NORMAL, 0);
}

} // namespace

TEST(NodeList, SortOrders)
{
    Folder f;
    f.Add(MakeFile("b.txt", &f.node));
    f.Add(MakeFile("A.TXT", &f.node));
    f.Add(MakeFile("c", &f.node));
    EXPECT_EQ(Names(f.node.m_Children), (std::vector<std::string>{"A.TXT", "b.txt", "c"}));

    // CD position: priority, then node number.
    CFileNodeList position;
    // Priority outweighs the number: P0 has the highest number, 9, yet comes first. Numbers 5 and
    // 7 then order the two nodes of priority 2.
    CFileNode* p2 = MakeFile("P2");
    p2->m_nPriority = 2;
    p2->m_nNodeNumber = 5;
    CFileNode* p0 = MakeFile("P0");
    p0->m_nPriority = 0;
    p0->m_nNodeNumber = 9;
    CFileNode* p2b = MakeFile("P2b");
    p2b->m_nPriority = 2;
    p2b->m_nNodeNumber = 7;
    for (CFileNode* n : {p2, p0, p2b})
        position.InsertSorted(n, NODELIST_KEY_POSITION, nullptr, REPLACE_ASK);
    EXPECT_EQ(Names(position), (std::vector<std::string>{"P0", "P2", "P2b"}));
    // These nodes have no parent folder to free them, so the list deletes them itself.
    position.DeleteAll();

    // Path-table order: depth, then the path with '\' read as a blank.
    Folder root;
    CFileNode* A = MakeFolder("A", &root.node);
    root.Add(A);
    CFileNode* AB = MakeFolder("A-B", &root.node);
    root.Add(AB);
    CFileNode* Z = MakeFolder("Z", A);
    A->AddChild(Z, nullptr, REPLACE_NEVER);
    CFileNode* C = MakeFolder("C", AB);
    AB->AddChild(C, nullptr, REPLACE_NEVER);
    CFileNodeList folders;
    for (CFileNode* n : {C, Z, &root.node, AB, A})
        folders.InsertSorted(n, NODELIST_KEY_PATHTABLE, nullptr, REPLACE_ASK);
    // Z and C are equally deep, so their paths \A\Z and \A-B\C decide. With '\' read as a blank,
    // which sorts below '-', Z comes first. The plain '\' sorts above '-' and would put C first.
    EXPECT_EQ(Names(folders), (std::vector<std::string>{"\\", "A", "A-B", "Z", "C"}));
    // Only empties the list. The nodes belong to root, which frees them at the end of the test.
    folders.RemoveAll();

    // Holes: absolute block; an equal key goes before the equal ones.
    CFileNodeList holes;
    CFileNode* h1 = MakeFile("h300");
    h1->m_nAbsBlock = 300;
    CFileNode* h2 = MakeFile("h100");
    h2->m_nAbsBlock = 100;
    CFileNode* h3 = MakeFile("h300b");
    h3->m_nAbsBlock = 300;
    for (CFileNode* n : {h1, h2, h3})
        holes.InsertSorted(n, NODELIST_KEY_HOLE, nullptr, REPLACE_ASK);
    // h300b was inserted after h300 but stands before it.
    EXPECT_EQ(Names(holes), (std::vector<std::string>{"h100", "h300b", "h300"}));
    holes.DeleteAll();
}

TEST(NodeList, FileClashesByMode)
{
    Settings app;
    // Times count units of 100 ns, so 20,000,000 is two seconds. The first case shows that an
    // equal time counts as not older and replaces.
    struct Case {
        int mode;
        DWORD existingTime, newTime;
        bool replaced;
    } cases[] = {
        {REPLACE_IF_NOT_OLDER, 1000, 1000, true},
        {REPLACE_IF_NOT_OLDER, 1000, 1000 + 20000000, true},
        {REPLACE_IF_NOT_OLDER, 1000 + 20000000, 1000, false},
        {REPLACE_ALWAYS, 5000, 1, true},
        {REPLACE_NEVER, 1, 5000, false},
        {REPLACE_ASK, 1, 1, true},  // the FileReplace setting is off: replaced without a question
    };
    for (const auto& c : cases) {
        Folder f;
        CFileNode* e = FileAt("same.txt", &f.node, c.existingTime, 100);
        // The two nodes get different numbers and blocks, so the checks below can tell whose place
        // was kept.
        e->m_nNodeNumber = 4;
        e->m_nRelBlock = 40;
        e->m_nAbsBlock = 60;
        f.Add(e);
        CFileNode* n = FileAt("SAME.TXT", &f.node, c.newTime, 7777);
        n->m_nNodeNumber = 9;
        n->m_nRelBlock = 90;
        n->m_nAbsBlock = 99;
        app.m_nNodeOpResult = 0;
        CFileNode* inPlace = f.node.AddChild(n, nullptr, c.mode);
        // The existing node is returned whether or not it was replaced, so the return value alone
        // doesn't tell the two apart.
        EXPECT_EQ(inPlace, e) << c.mode;
        EXPECT_EQ(app.m_nNodeOpResult, NODEOP_CLASH);
        EXPECT_EQ(f.node.m_Children.GetCount(), 1);
        // Replacing copies the new file's data into the existing node, so its size shows the
        // outcome: 7777 if replaced, 100 if not.
        EXPECT_EQ(e->m_nSizeLow == 7777, c.replaced) << c.mode << " " << c.newTime;
        if (c.replaced) {
            // The replaced file keeps its place on the CD.
            EXPECT_EQ(e->m_nNodeNumber, 4u);
            EXPECT_EQ(e->m_nRelBlock, 40u);
            EXPECT_EQ(e->m_nAbsBlock, 60u);
            // The snapshot holds the node as it was before the overwrite, here with its old size.
            EXPECT_EQ(ReplacedNodeSnapshot().m_nSizeLow, 100u);
            EXPECT_TRUE(CFileNodeList::LastInsertReplaced());
        }
        // The new node never entered the list, not even when its data was taken over.
        delete n;
    }
}

TEST(NodeList, ImportedReplacedFileTakesTheNewPlace)
{
    Settings app;
    Folder f;
    CFileNode* e = FileAt("x.dat", &f.node, 1);
    // This flag reverses the rule for places: a replaced node that carries it takes the new node's
    // number and block instead of keeping its own. The replacement also clears the flag.
    e->m_bImported = 1;
    e->m_nNodeNumber = 3;
    e->m_nRelBlock = 30;
    f.Add(e);
    CFileNode* n = FileAt("x.dat", &f.node, 2, 55);
    n->m_nNodeNumber = 8;
    n->m_nRelBlock = 80;
    EXPECT_EQ(f.node.AddChild(n, nullptr, REPLACE_ALWAYS), e);
    EXPECT_EQ(e->m_nNodeNumber, 8u);
    EXPECT_EQ(e->m_nRelBlock, 80u);
    EXPECT_EQ(e->m_bImported, 0);
    delete n;
}

TEST(NodeList, YesToAllReplacesWithoutAsking)
{
    Settings app;
    app.m_bConfirmFileReplace = TRUE;  // would ask, but the answer already holds
    app.m_nReplaceAnswer = ANSWER_YES_TO_ALL;
    Folder f;
    // The sizes 1 and 2 show which data won. No dialog answer is scripted, since the stored answer
    // must settle the clash.
    f.Add(FileAt("a", &f.node, 1, 1));
    CFileNode* n = FileAt("A", &f.node, 1, 2);
    CFileNode* e = f.node.AddChild(n, nullptr, REPLACE_ASK);
    EXPECT_EQ(e->m_nSizeLow, 2u);
    // The answer stays in force, so later clashes are settled by it as well.
    EXPECT_EQ(app.m_nReplaceAnswer, ANSWER_YES_TO_ALL);
    delete n;
}

TEST(NodeList, FoldersMerge)
{
    Settings app;
    Folder f;
    CFileNode* e = MakeFolder("Docs", &f.node);
    f.Add(e);
    CFileNode* n = MakeFolder("DOCS", &f.node);
    app.m_nNodeOpResult = 0;
    // The existing folder stays in place under its own node. This too is reported as a clash, and
    // the added folder node is left to the caller.
    EXPECT_EQ(f.node.AddChild(n, nullptr, REPLACE_ASK), e);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_CLASH);
    delete n;
}

TEST(NodeList, NamesRecordedAlikeClash)
{
    // A character beyond U+FFFF is one '_' in a Joliet name and a stray byte one U+FFFD: names
    // that differ only there are one name on the disc, as names that differ only in case are.
    const std::string smile = "\xF0\x9F\x98\x80", grin = "\xF0\x9F\x98\x83";
    struct Case {
        std::string existing, added;
        bool clash;
    } cases[] = {
        {"README.TXT", "readme.txt", true},
        {"a" + smile + ".txt", "a" + grin + ".txt", true},
        {"a" + smile + ".txt", "A_.TXT", true},
        {"a\xFF.txt", "a\xFE.txt", true},
        {"a\xFF.txt", "a\xEF\xBF\xBD.txt", true},
        {"a" + smile + ".txt", "a\xC3\xA9.txt", false},
        {"a" + smile + smile + ".txt", "a" + grin + ".txt", false},
        {"caf\xC3\xA9", "CAF\xC3\xA9", true},
    };
    Settings app;
    // Runs each pair in an otherwise empty folder and beside 100 others, because clashes must be
    // found alike however large the folder is.
    for (int siblings : {0, 100}) {
        for (const auto& c : cases) {
            Folder f;
            for (int i = 0; i < siblings; ++i)
                f.Add(MakeFile(("other " + std::to_string(i)).c_str(), &f.node));
            CFileNode* e = FileAt(c.existing.c_str(), &f.node, 1, 10);
            // None of the siblings may clash with the first name, or the pair would no longer be
            // what is tested.
            ASSERT_EQ(f.Add(e), e);
            CFileNode* n = FileAt(c.added.c_str(), &f.node, 1, 20);
            app.m_nNodeOpResult = 0;
            CFileNode* inPlace = f.node.AddChild(n, nullptr, REPLACE_ALWAYS);
            // In the two-smile case one name records as "a__.txt" and the other as "a_.txt", so
            // they stay apart. An accented letter lies within U+FFFF and is recorded as itself, so
            // it doesn't match '_' either.
            EXPECT_EQ(inPlace == e, c.clash) << c.added << " beside " << c.existing << ", " << siblings;
            EXPECT_EQ(app.m_nNodeOpResult == NODEOP_CLASH, c.clash) << c.added;
            // A look-up by the added spelling must reach the node that stands for it, even if that
            // node was stored under the other spelling.
            EXPECT_EQ(f.node.m_Children.FindByName(c.added.c_str()), c.clash ? e : n) << c.added;
            EXPECT_EQ(f.node.m_Children.GetCount(), siblings + (c.clash ? 1 : 2));
            if (c.clash) {
                EXPECT_EQ(e->m_nSizeLow, 20u);
                // Without a clash the folder owns the node and frees it, so only the clashing one
                // is deleted here.
                delete n;
            }
        }
    }
    // A rename to a name recorded alike is one too.
    Folder f;
    CFileNode* a = MakeFile(("a" + smile).c_str(), &f.node);
    CFileNode* b = MakeFile("b", &f.node);
    f.Add(a);
    f.Add(b);
    // The second argument is the node being renamed, which is left out of the comparison. The
    // match is therefore with a.
    EXPECT_EQ(f.node.ChildNameExists(("a" + grin).c_str(), b), 1);
}

TEST(NodeList, ClashFoundAmongAllSiblings)
{
    // The walk from the tail stops at "b" (it sorts below "c"), but the clash of 8.3 names is
    // with "zeta file.txt", which it never reaches.
    Settings app;
    Folder f;
    f.Add(MakeFile("b", &f.node));
    CFileNode* zeta = MakeFile("zeta file.txt", &f.node, 0, "ZETAFI~1.TXT");
    f.Add(zeta);
    // The long name "c" is free and only the 8.3 name is taken by zeta. The size of 5 would show
    // up in zeta if it were overwritten.
    CFileNode* n = MakeFile("c", &f.node, 5, "ZETAFI~1.TXT");
    app.m_nNodeOpResult = 0;
    CFileNode* inPlace = f.node.AddChild(n, nullptr, REPLACE_ALWAYS);
    // Only the short names collided: the new file is inserted with a fresh one.
    EXPECT_EQ(inPlace, n);
    // A clash of short names alone isn't reported, and even REPLACE_ALWAYS must not replace a file
    // with a different long name.
    EXPECT_EQ(app.m_nNodeOpResult, 0);
    EXPECT_EQ(zeta->m_nSizeLow, 0u);
    // The fresh short name is made from the node's own long name.
    EXPECT_EQ(std::string(n->ShortName()), "C");
    EXPECT_EQ(Names(f.node.m_Children), (std::vector<std::string>{"b", "c", "zeta file.txt"}));
    // No two children record under one name.
    std::set<std::string> recorded;
    POSITION pos = f.node.m_Children.GetHeadPosition();
    // insert() reports false for a name already in the set, so one repeated name fails the test.
    while (pos)
        EXPECT_TRUE(recorded.insert(static_cast<LPCSTR>(f.node.m_Children.GetNextNode(pos)->GetRecordedName(FALSE))).second);
}

TEST(NodeList, LargeFolderFindsClashesThroughItsIndex)
{
    Settings app;
    Folder f;
    std::vector<CFileNode*> nodes;
    for (int i = 0; i < 2000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file %05d.dat", i);
        char shortName[16];
        // Short names differ throughout, as the index stays below 10,000. Each insertion must
        // therefore succeed without a clash.
        std::snprintf(shortName, sizeof shortName, "FILE%04d.DAT", i % 10000);
        nodes.push_back(MakeFile(name, &f.node, 1, shortName));
        ASSERT_EQ(f.Add(nodes.back()), nodes.back());
    }
    // A rename moves the node's entries in the look-up tables.
    nodes[10]->SetName("renamed.dat");
    EXPECT_EQ(f.node.m_Children.FindByName("RENAMED.DAT"), nodes[10]);
    EXPECT_EQ(f.node.m_Children.FindByName("file 00010.dat"), nullptr);
    // Passing null leaves no child out of the comparison. The case differs from the stored name.
    EXPECT_EQ(f.node.ChildNameExists("File 01999.DAT", nullptr), 1);
    // A short name that is taken far from the tail.
    CFileNode* n = MakeFile("zzz.dat", &f.node, 1, "FILE0003.DAT");
    EXPECT_EQ(f.Add(n), n);
    EXPECT_NE(std::string(n->ShortName()), "FILE0003.DAT");
    EXPECT_EQ(f.node.m_Children.GetCount(), 2001);
    // Removing keeps the tables right.
    f.node.m_Children.RemoveNode(nodes[500]);
    EXPECT_EQ(f.node.m_Children.FindByName("file 00500.dat"), nullptr);
    delete nodes[500];
    EXPECT_EQ(f.node.m_Children.FindNode(nodes[1500]) != nullptr, true);
}

TEST(NodeList, MoveMergeReplacesWithTheMovedNode)
{
    Settings app;
    Folder from, to;
    CFileNode* e = FileAt("same", &to.node, 1, 1);
    to.Add(e);
    CFileNode* n = FileAt("SAME", &from.node, 2, 2);
    from.Add(n);
    // Unlike AddChild, this puts the moved node itself into the target list and returns the one it
    // displaced, which the caller now owns.
    EXPECT_EQ(to.node.MoveChild(n), e);
    EXPECT_EQ(app.m_nNodeOpResult, NODEOP_CLASH);
    EXPECT_EQ(to.node.m_Children.GetCount(), 1);
    EXPECT_EQ(to.node.m_Children.GetHeadNode(), n);
    EXPECT_EQ(ReplacedNodeSnapshot().m_nSizeLow, 1u);
    // The move leaves n in the source list with its old parent. Both are put right here, because
    // otherwise both folders would free the same node at the end.
    from.node.m_Children.RemoveNode(n);
    n->m_pParent = &to.node;
    delete e;
}

TEST(NodeList, CountsAndQueries)
{
    Folder f;
    CFileNode* a = MakeFile("a", &f.node, 10);
    a->m_wDriveType = DRIVE_CDROM;
    a->m_nPriority = 0;
    CFileNode* b = MakeFile("b", &f.node, 99);
    CFileNode* c = MakeFile("c", &f.node, 50);
    c->m_wDriveType = DRIVE_REMOVABLE;
    f.Add(a);
    f.Add(b);
    f.Add(c);
    f.Add(MakeFolder("d", &f.node));
    EXPECT_EQ(f.node.m_Children.CountFiles(), 3);
    EXPECT_EQ(f.node.m_Children.CountFolders(), 1);
    EXPECT_EQ(f.node.m_Children.CountByPriority(0), 1);
    // Counts b, c and the folder d, so folders are included. Only a was given another priority.
    EXPECT_EQ(f.node.m_Children.CountByPriority(2), 3);
    // b is the largest file with 99 bytes but is not on a CD or removable drive, so c with 50 wins
    // over a with 10.
    EXPECT_EQ(f.node.m_Children.GetLargestNonFixedFileSize(), 50u);
    CFileNode other;
    f.node.m_Children.SetParent(&other);
    EXPECT_EQ(a->m_pParent, &other);
    // The local node is destroyed before the folder, so the children must not still point at it
    // when the folder frees them.
    f.node.m_Children.SetParent(&f.node);
}
