/*
 * Checks what a single layout node works out for itself: its path and depth, its recorded names,
 * the size of its directory record, copies of its subtree and fresh data from disk. Most tests
 * start from one small tree on the stack, whose nodes are linked both ways, by a parent pointer
 * and by the parent's child list. Nodes made with a parent but never added to its list must be
 * deleted by the test.
 */
#include "ModelTestUtil.h"

#include <gtest/gtest.h>

using namespace modeltest;

namespace {

// \DOCS\SUB\A.TXT, \DOCS\B.TXT, \NAME below a root folder.
struct Tree {
    CFileNode root;
    CFileNode *docs, *sub, *a, *b, *name;
    Tree()
    {
        root.SetName("\\");
        root.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
        // Each node is created with its parent and then added to it. The two steps set the two
        // directions of the link.
        docs = MakeFolder("DOCS", &root);
        root.AddChild(docs, nullptr, REPLACE_NEVER);
        sub = MakeFolder("SUB", docs);
        docs->AddChild(sub, nullptr, REPLACE_NEVER);
        a = MakeFile("A.TXT", sub, 10);
        sub->AddChild(a, nullptr, REPLACE_NEVER);
        b = MakeFile("B.TXT", docs, 20);
        docs->AddChild(b, nullptr, REPLACE_NEVER);
        name = MakeFile("NAME", &root);
        root.AddChild(name, nullptr, REPLACE_NEVER);
    }
    // Frees the nodes below. The root itself is a member and goes with the Tree.
    ~Tree() { root.DeleteTree(nullptr); }
};

} // namespace

TEST(Node, PathsDepthsAndLookups)
{
    Tree t;
    EXPECT_EQ(std::string(t.root.GetFullPath()), "\\");
    EXPECT_EQ(std::string(t.name->GetFullPath()), "\\NAME");
    EXPECT_EQ(std::string(t.a->GetFullPath()), "\\DOCS\\SUB\\A.TXT");
    // A path built from a node must lead back to that same node, the root's lone "\" included.
    for (CFileNode* n : {&t.root, t.docs, t.sub, t.a, t.b, t.name})
        EXPECT_EQ(t.root.FindByPath(n->GetFullPath()), n) << n->GetFullPath();
    EXPECT_EQ(t.root.FindByPath("\\docs\\sub\\a.txt"), t.a);
    EXPECT_EQ(t.root.FindByPath("\\DOCS\\NONE"), nullptr);
    EXPECT_EQ(t.root.FindByPath("OTHER"), nullptr);

    // The root counts as level 1, so \DOCS\SUB\A.TXT lies on level 4.
    EXPECT_EQ(t.root.GetDepth(), 1);
    EXPECT_EQ(t.a->GetDepth(), 4);
    EXPECT_TRUE(t.a->IsDescendantOf(t.docs));
    EXPECT_TRUE(t.a->IsDescendantOf(&t.root));
    // A node isn't its own descendant.
    EXPECT_FALSE(t.docs->IsDescendantOf(t.docs));
    EXPECT_FALSE(t.docs->IsDescendantOf(t.a));
    EXPECT_EQ(t.root.CountFilesRecursive(), 3u);
    // DOCS and SUB. The starting folder isn't counted.
    EXPECT_EQ(t.root.CountFoldersRecursive(), 2u);

    char buf[260];
    EXPECT_TRUE(t.a->CopyFullPath(buf, sizeof buf));
    EXPECT_STREQ(buf, "\\DOCS\\SUB\\A.TXT");
    char tiny[8];
    // The path has 15 characters and needs 16 bytes. A buffer too small is left with an empty
    // string, not with a shortened path.
    EXPECT_FALSE(t.a->CopyFullPath(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

TEST(Node, NamesAndClashes)
{
    Tree t;
    CFileNode* x = MakeFile("Readme.txt", &t.root, 0, "README.TXT");
    EXPECT_EQ(std::string(x->GetRecordedName(FALSE)), "README.TXT");
    EXPECT_EQ(std::string(x->GetRecordedName(TRUE)), "README.TXT");
    // The ISO name is used only when it is asked for with TRUE. The other form keeps the short
    // name.
    x->SetIsoName("READ_ME.TXT");
    EXPECT_EQ(std::string(x->GetRecordedName(TRUE)), "READ_ME.TXT");
    EXPECT_EQ(std::string(x->GetRecordedName(FALSE)), "README.TXT");
    CFileNode* y = MakeFile("README.TXT", &t.root);
    EXPECT_TRUE(x->NameEquals(y));
    delete x;
    delete y;
    EXPECT_EQ(t.root.ChildNameExists("name", nullptr), 1);
    // The node passed as the second argument is left out, so a file doesn't clash with its own
    // name.
    EXPECT_EQ(t.root.ChildNameExists("name", t.name), 0);
    EXPECT_EQ(t.root.ShortNameUsed("NAME", nullptr), 1);
    // Short names are compared with regard to case, unlike the long names above.
    EXPECT_EQ(t.root.ShortNameUsed("name", nullptr), 0);
}

TEST(Node, DirectoryRecordSizes)
{
    Tree t;
    // 33 fixed bytes, the 5 characters of the name and 2 for the version suffix ";1" of a file. A
    // folder has no suffix.
    EXPECT_EQ(t.a->GetDirRecordLength(FALSE), 33 + 5 + 2);   // 40
    EXPECT_EQ(t.sub->GetDirRecordLength(FALSE), 33 + 3);
    EXPECT_EQ(t.name->GetDirRecordLength(FALSE), 33 + 4 + 2 + 1);  // odd: padded
    // Joliet stores two bytes per character: 10 for the name and 4 for ";1". The sum of 47 is odd,
    // so one byte pads it to 48.
    EXPECT_EQ(t.a->GetJolietRecordLength(), 33 + 10 + 4 + 1);
    EXPECT_EQ(t.a->GetDirExtentSize(FALSE, FALSE), 0u);
    // The first 68 bytes are two records of 34, for the folder itself and its parent. A.TXT adds
    // its 40, while a plain file has no extent at all.
    EXPECT_EQ(t.sub->GetDirExtentSize(FALSE, FALSE), 68u + 40);

    // Records never straddle a sector: 68 + 49 records of 40 bytes leave 20 bytes, so the 50th
    // starts the next sector.
    CFileNode folder;
    folder.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    for (int i = 0; i < 50; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d", i);
        // Appended directly, so the records are counted for exactly these children without passing
        // through the clash check.
        folder.m_Children.AddTail(MakeFile(name, &folder));
    }
    EXPECT_EQ(folder.GetDirExtentSize(FALSE, FALSE), 2048u + 40);
    // 45 records of 44 bytes end exactly on the sector end; the next starts the next sector.
    CFileNode exact;
    exact.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    for (int i = 0; i < 45; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%08d", i);
        exact.m_Children.AddTail(MakeFile(name, &exact));
    }
    // Nine-character names make records of 33 + 9 + 2 = 44 bytes, and 68 + 45 * 44 = 2048. A full
    // sector adds nothing until another record follows.
    EXPECT_EQ(exact.GetDirExtentSize(FALSE, FALSE), 2048u);
    exact.m_Children.AddTail(MakeFile("G0000", &exact));
    EXPECT_EQ(exact.GetDirExtentSize(FALSE, FALSE), 2048u + 40);
    folder.DeleteTree(nullptr);
    exact.DeleteTree(nullptr);
}

TEST(Node, CopyFromCopiesTheSubtree)
{
    Tree t;
    CFileNode copy;
    copy.CopyFrom(t.docs);
    EXPECT_EQ(std::string(copy.LongName()), "DOCS");
    // The copy takes over the parent pointer of its source, but the root's child list doesn't
    // contain it.
    EXPECT_EQ(copy.m_pParent, &t.root);
    ASSERT_EQ(copy.m_Children.GetCount(), 2);
    // Its own nodes, parented to the copy, with their own subtrees.
    POSITION pos = copy.m_Children.GetHeadPosition();
    while (pos) {
        CFileNode* c = copy.m_Children.GetNextNode(pos);
        EXPECT_NE(c, t.sub);
        EXPECT_NE(c, t.b);
        EXPECT_EQ(c->m_pParent, &copy);
    }
    CFileNode* subCopy = copy.m_Children.FindByName("SUB");
    ASSERT_NE(subCopy, nullptr);
    ASSERT_EQ(subCopy->m_Children.GetCount(), 1);
    // The copy goes deeper than one level: the file inside SUB is a new node as well.
    EXPECT_NE(subCopy->m_Children.GetHeadNode(), t.a);
    EXPECT_EQ(t.docs->m_Children.GetCount(), 2);
    // The copy was never a child of the root, so the borrowed link is cut before its subtree is
    // freed.
    copy.m_pParent = nullptr;
    copy.DeleteTree(nullptr);
}

TEST(Node, RefreshFromDiskKeepsTheLayoutNames)
{
    auto dir = Scratch("refresh");
    WriteFile(dir / "source.dat", 3000);
    // The node starts with a size of 10 while the file has 3000 bytes, so the refresh has
    // something to correct.
    WIN32_FIND_DATAA fd = FindData("source.dat", FILE_ATTRIBUTE_NORMAL, 10);
    std::string path = (dir / "source.dat").string();
    CFileNode n(&fd, 0, path.c_str(), nullptr, PRIORITY_NORMAL, 0);
    // Renames only the layout node. The refresh must still find the file by its source path and
    // must not bring the old name back.
    n.SetName("Renamed In Layout.dat");
    CString shortName = n.ShortName();
    EXPECT_EQ(n.RefreshFromDisk(), 1);
    EXPECT_EQ(n.m_nSizeLow, 3000u);
    EXPECT_TRUE(n.m_dwAttributes & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(std::string(n.LongName()), "Renamed In Layout.dat");
    EXPECT_EQ(std::string(n.ShortName()), std::string(shortName));
    std::filesystem::remove(dir / "source.dat");
    // With the file gone the refresh returns 0 and leaves the last known data in the node.
    EXPECT_EQ(n.RefreshFromDisk(), 0);
    EXPECT_EQ(n.m_nSizeLow, 3000u);
}
