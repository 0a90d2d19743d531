/*
 * Checks the tree that orders file nodes by an integer key, and the track nodes and the list that
 * holds them. The tree tests insert pointers into a local vector of nodes, flatten the tree
 * through one helper and compare the pointers, so order is judged by identity. The track test
 * builds nodes both ways, then follows the list's answers as file paths are filled in.
 */
#include "ModelTestUtil.h"
#include "mastering/model/BTree.h"
#include "mastering/model/TrackNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace modeltest;

namespace {

std::vector<CFileNode*> Values(const CBTree& tree)
{
    CFileNodeList list;
    tree.GetValues(list);
    std::vector<CFileNode*> v;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        v.push_back(list.GetNextNode(pos));
    list.RemoveAll();
    return v;
}

} // namespace

TEST(BTree, GivesValuesInKeyOrderEqualKeysInInsertionOrder)
{
    std::vector<CFileNode> nodes(2000);
    std::vector<int> keys(nodes.size());
    std::mt19937 rng(7);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = static_cast<int>(rng() % 500);  // many equal keys
    CBTree tree;
    for (size_t i = 0; i < keys.size(); ++i)
        tree.Insert(keys[i], &nodes[i]);
    std::vector<size_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // The stable sort leaves equal keys with their indexes ascending, which is the order they were
    // inserted in.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<CFileNode*> expected;
    for (size_t i : order)
        expected.push_back(&nodes[i]);
    EXPECT_EQ(Values(tree), expected);
    tree.RemoveAll();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(Values(tree).empty());
    // Emptying a tree that is already empty has to be harmless.
    tree.RemoveAll();
}

TEST(BTree, AscendingKeysAndNumbersPastTheSignedRange)
{
    std::vector<CFileNode> nodes(100001);
    CBTree tree;
    for (int i = 0; i < 100000; ++i)
        tree.Insert(i, &nodes[static_cast<size_t>(i)]);
    // A node number of a hand-made file beyond the signed range sorts last instead of breaking.
    tree.Insert(static_cast<int>(0x80000005u), &nodes[100000]);
    // As an int 0x80000005 is negative, so a signed comparison would put that node first; it is
    // expected at index 100000.
    auto v = Values(tree);
    ASSERT_EQ(v.size(), 100001u);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(v[i], &nodes[i]);
}

TEST(Track, ConstructorsAndListQueries)
{
    // 23521 bytes are ten blocks of 2352 and one byte over, so the length rounds up to 11.
    WIN32_FIND_DATAA fd = FindData("song.wav", FILE_ATTRIBUTE_NORMAL, 2352 * 10 + 1);
    CTrackNode wave(&fd, 300, "/music/song.wav");
    EXPECT_EQ(wave.m_nKind, TRACK_KIND_WAVE);
    EXPECT_EQ(wave.m_dwLength, 11u);
    EXPECT_EQ(wave.m_dwStartBlock, 300u);
    EXPECT_EQ(std::string(wave.m_strName), "song.wav");
    EXPECT_EQ(std::string(wave.GetFilePath()), "/music/song.wav");

    CTrackNode* cd = new CTrackNode("Track 1", "Album", 0x1234, 1, 150, 0, 1000, 450);
    EXPECT_EQ(cd->m_nKind, TRACK_KIND_CD);
    EXPECT_EQ(cd->m_nSizeLow, 1000u * 2352);
    EXPECT_TRUE(cd->GetFilePath().IsEmpty());
    CTrackNode* cd2 = new CTrackNode("Track 2", "Album", 0x1234, 2, 1150, 0, 4000, 1600);

    CTrackNodeList list;
    list.AddTail(cd);
    list.AddTail(cd2);
    EXPECT_EQ(list.CountCDTracks(), 2);
    EXPECT_EQ(list.NeedsReader(), 1);
    EXPECT_EQ(list.GetMaxCDTrackLength(TRUE), 4000u);
    EXPECT_EQ(list.GetMaxCDTrackLength(FALSE), 4000u);
    // With TRUE every CD track counts; with FALSE a track that has a file path is passed over,
    // leaving 1000.
    cd2->m_strFilePath = "/tmp/copy2.wav";
    EXPECT_EQ(list.GetMaxCDTrackLength(FALSE), 1000u);
    cd->m_strFilePath = "/tmp/copy1.wav";
    EXPECT_EQ(list.NeedsReader(), 0);
    EXPECT_EQ(list.GetMaxCDTrackLength(FALSE), 0u);
    EXPECT_EQ(list.GetMaxCDTrackLength(TRUE), 4000u);
    delete cd;
    delete cd2;
    list.RemoveAll();
}
