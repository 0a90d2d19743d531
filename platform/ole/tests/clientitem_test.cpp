/*
 * Saves a document with embedded items to a compound file, loads it back, and then checks which
 * error several unloadable files give. The test document sends its signature and its items through
 * one archive, kept in the "Contents" stream, while an item's own data lies in a numbered
 * sub-storage beside it. A load needs both halves: the archive brings back the items, and their
 * storages must then be found. The saved layout is also listed with olefile, so that it isn't
 * judged only by the code that wrote it.
 */
#include "platform/ole/clientitem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class CTestCntrItem : public COleClientItem {
    DECLARE_SERIAL(CTestCntrItem)
public:
    explicit CTestCntrItem(COleItemContainer* pContainer = nullptr) : COleClientItem(pContainer) {}
};
IMPLEMENT_SERIAL(CTestCntrItem, COleClientItem, 0)

// A document of the program's shape: its own fields, then its items.
class CTestDoc : public CObject, public COleItemContainer {
public:
    void Serialize(CArchive& ar) override
    {
        // Both branches must handle the same fields in the same order, with the items after the
        // signature in both directions.
        if (ar.IsStoring()) {
            ar << m_strSignature;
        } else {
            ar >> m_strSignature;
        }
        SerializeItems(ar);
    }
    CString m_strSignature = "ORV_CDIMAGE32";
};

void PutStream(COleStorage* pStorage, const char* name, const std::string& text)
{
    COleStreamFile f;
    ASSERT_TRUE(f.CreateStream(pStorage, name));
    f.Write(text.data(), static_cast<UINT>(text.size()));
}

std::string GetStream(COleStorage* pStorage, const char* name)
{
    COleStreamFile f;
    if (!pStorage || !f.OpenStream(pStorage, name, CFile::modeRead))
        return "<none>";
    std::string s(f.GetLength(), '\0');
    f.Read(s.data(), static_cast<UINT>(s.size()));
    return s;
}

std::string RunCommand(const std::string& cmd)
{
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[256];
    // Only standard output is collected, and the exit status is dropped. If the command can't run,
    // the text stays empty and the searches for expected names fail.
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p)
        pclose(p);
    return out;
}

class ClientItemTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vxitem-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string m_dir;
};

} // namespace

TEST_F(ClientItemTest, ItemsKeepTheirObjectsThroughSaveAndLoad)
{
    std::string path = m_dir + "/with-items.vxm";
    {
        CTestDoc doc;
        // Constructing an item with a document enters it in that document's list, which is why the
        // bare new below counts as the second item.
        auto* full = new CTestCntrItem(&doc);
        PutStream(full->GetStorage(), "\x01Ole", "ole header");
        PutStream(full->GetStorage()->CreateStorage("Inner"), "CONTENTS", std::string(5000, 'c'));
        new CTestCntrItem(&doc);   // blank: not stored
        EXPECT_EQ(doc.GetItemCount(), 2);
        EXPECT_EQ(doc.GetNonBlankItemCount(), 1);
        CException* e = nullptr;
        ASSERT_TRUE(doc.SaveCompoundDocument(path.c_str(), &doc, &e));
    }

    // Python prints each path in single quotes. Searching for 'Contents' with its quotes matches
    // only a whole path, not the end of a longer one; "Embedding 2" is searched without them, so
    // that anything below such a storage would be found as well.
    std::string listing = RunCommand("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                              "print(sorted('/'.join(p) for p in o.listdir(storages=True)))\" '" + path + "'");
    EXPECT_NE(listing.find("'Contents'"), std::string::npos) << listing;
    EXPECT_NE(listing.find("'Embedding 1/Inner/CONTENTS'"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("Embedding 2"), std::string::npos) << listing;

    CTestDoc back;
    // Cleared because the member starts with the expected text; the comparison below would
    // otherwise pass without any loading.
    back.m_strSignature.Empty();
    CException* e = nullptr;
    ASSERT_TRUE(back.LoadCompoundDocument(path.c_str(), &back, &e));
    EXPECT_STREQ(back.m_strSignature, "ORV_CDIMAGE32");
    ASSERT_EQ(back.GetItemCount(), 1);
    POSITION pos = back.GetStartPosition();
    COleClientItem* item = back.GetNextClientItem(pos);
    EXPECT_TRUE(item->IsKindOf(RUNTIME_CLASS(CTestCntrItem)));
    EXPECT_EQ(item->m_dwItemNumber, 1u);
    EXPECT_EQ(item->GetItemState(), static_cast<UINT>(COleClientItem::loadedState));
    EXPECT_EQ(GetStream(item->GetStorage(), "\x01Ole"), "ole header");
    EXPECT_EQ(GetStream(item->GetStorage()->OpenStorage("Inner"), "CONTENTS"), std::string(5000, 'c'));
    EXPECT_EQ(back.GetInPlaceActiveItem(nullptr), nullptr);
    RECT r;
    // The test's item class doesn't override this, so 10 and 210 come from the base class.
    item->OnGetItemPosition(r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 210);
    EXPECT_EQ(back.GetNewItemNumber(), 2u);

    // A new item continues the numbering; deleting the items empties the container.
    back.DeleteItems();
    EXPECT_EQ(back.GetItemCount(), 0);
}

TEST_F(ClientItemTest, FilesThatCannotBeLoadedReportWhy)
{
    std::string notCompound = m_dir + "/plain.vxm";
    std::ofstream(notCompound) << "not a compound file at all, just some text over 512 bytes"
                               << std::string(600, '.');
    CTestDoc doc;
    CException* e = nullptr;
    EXPECT_FALSE(doc.LoadCompoundDocument(notCompound.c_str(), &doc, &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(COleException::Process(e), STG_E_FILEALREADYEXISTS);
    // The failed load hands over the exception object, and the caller frees it with Delete.
    e->Delete();

    // What the failure says, naming the document's file (never "was not found" for a file
    // that is there, nor "an unnamed file").
    auto message = [](CException* pError) {
        char text[512] = "";
        pError->GetErrorMessage(text, sizeof text);
        return std::string(text);
    };

    // A compound file without "Contents" is no document of this kind.
    std::string empty = m_dir + "/empty.vxm";
    CCompoundFile cf;
    ASSERT_TRUE(cf.Create(empty.c_str()));
    ASSERT_TRUE(cf.Commit());
    EXPECT_FALSE(doc.LoadCompoundDocument(empty.c_str(), &doc, &e));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CArchiveException)));
    EXPECT_EQ(message(e), empty + " has a bad format.");
    e->Delete();

    // An item whose storage is missing, and a truncated archive.
    std::string path = m_dir + "/broken.vxm";
    {
        CTestDoc src;
        auto* item = new CTestCntrItem(&src);
        // The stream keeps the item from being blank; a blank one would get no "Embedding 1" to
        // remove below.
        PutStream(item->GetStorage(), "x", "y");
        ASSERT_TRUE(src.SaveCompoundDocument(path.c_str(), &src));
    }
    ASSERT_TRUE(cf.Open(path.c_str()));
    cf.GetRootStorage()->DestroyElement("Embedding 1");
    ASSERT_TRUE(cf.Commit());
    EXPECT_FALSE(doc.LoadCompoundDocument(path.c_str(), &doc, &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(message(e), path + " has a bad format.");
    e->Delete();
    // The item read before its storage was missed belongs to the document, which frees it.
    EXPECT_EQ(doc.GetItemCount(), 1);
    doc.DeleteItems();

    COleStreamFile s;
    ASSERT_TRUE(s.OpenStream(cf.GetRootStorage(), "Contents", CFile::modeReadWrite));
    // Three bytes fewer cut off the end of the archive. "Embedding 1" is still missing too, but
    // the expected message shows that the archive runs out first.
    s.SetLength(s.GetLength() - 3);
    s.Close();
    ASSERT_TRUE(cf.Commit());
    EXPECT_FALSE(doc.LoadCompoundDocument(path.c_str(), &doc, &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(message(e), "Unexpected end of file while reading " + path + ".");
    e->Delete();
}
