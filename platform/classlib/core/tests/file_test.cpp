/*
 * These tests run CFile, CStdioFile and CMemFile against real files in a temporary directory and
 * against memory buffers. Content is prepared and inspected with the standard streams, so the
 * classes are not checked against themselves. Failures are expected to carry Windows error numbers
 * although the calls underneath are POSIX ones, either in an exception object passed to Open or in
 * a thrown pointer that the test must Delete.
 */
#include "platform/classlib/core/file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gives each test an empty directory of its own and removes it with its contents afterwards, so
// file names can repeat between tests.
class FileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/vxfile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_dir + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string Path(const char* name) const { return m_dir + "/" + name; }
    // Reads the raw bytes, so a test sees the CR LF pairs that CStdioFile hides when reading.
    static std::string Slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Replaces what the file held before.
    static void Spit(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    std::string m_dir;
};

// Opens and reports the cause and the Windows error code of a failure.
std::pair<int, LONG> OpenFailure(const std::string& path, UINT flags)
{
    // Given an exception object, Open fills it and returns FALSE instead of throwing.
    CFile f;
    CFileException e;
    if (f.Open(path.c_str(), flags, &e))
        return {CFileException::none, 0};
    return {e.m_cause, e.m_lOsError};
}

} // namespace

TEST_F(FileTest, TextFilesWriteCrLfAndReadEitherLineEnd)
{
    std::string path = Path("log.txt");
    {
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // Each LF is written as CR LF, including the one of the blank line; the last text gets no
        // line end added.
        f.WriteString("== start ==\n\nSource Info:\n");
        f.WriteString("no end");
        f.Close();
    }
    EXPECT_EQ(Slurp(path), "== start ==\r\n\r\nSource Info:\r\nno end");

    // Only a CR directly before an LF belongs to the line end, so the one inside "lone\rcr" is
    // kept. The LF right after that line gives an empty line, and the last line counts without a
    // line end.
    Spit(path, "crlf\r\nlf\nlone\rcr\r\n\nlast");
    CStdioFile f(path.c_str(), CFile::modeRead);
    CString line;
    const char* want[] = {"crlf", "lf", "lone\rcr", "", "last"};
    for (const char* w : want) {
        ASSERT_TRUE(f.ReadString(line));
        EXPECT_STREQ(line, w);
    }
    EXPECT_FALSE(f.ReadString(line));
    // At the end of the file the string is emptied, so the previous line does not linger.
    EXPECT_TRUE(line.IsEmpty());

    // The buffer form keeps the line end, translated.
    f.SeekToBegin();
    char buf[16];
    ASSERT_NE(f.ReadString(buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "crlf\n");
    // A size of 3 leaves room for two characters and the terminator, so the line end of "lf" does
    // not fit.
    ASSERT_NE(f.ReadString(buf, 3), nullptr);
    EXPECT_STREQ(buf, "lf");
}

TEST_F(FileTest, TextFileAppendsWithoutTruncatingAndBinaryModeKeepsBytes)
{
    std::string path = Path("append.log");
    Spit(path, "first\r\n");
    {
        // modeNoTruncate keeps what is there, but writing would begin at the start of the file,
        // hence the seek.
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite);
        f.SeekToEnd();
        f.WriteString("second\n");
    }
    EXPECT_EQ(Slurp(path), "first\r\nsecond\r\n");
    {
        CStdioFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        f.WriteString("raw\n");
        // Four bytes, not five: typeBinary turns the line-end translation off. The length already
        // includes them while the file is still open.
        EXPECT_EQ(f.GetLength(), 4u);
    }
    EXPECT_EQ(Slurp(path), "raw\n");
}

TEST_F(FileTest, BinaryFileReadsWritesSeeksAndGrowsPast4GB)
{
    std::string path = Path("data.bin");
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    f.Write("0123456789", 10);
    EXPECT_EQ(f.GetPosition(), 10u);
    // Four back from the end of 10 bytes is position 6, which Seek returns.
    EXPECT_EQ(f.Seek(-4, CFile::end), 6u);
    char buf[8] = {};
    // Eight bytes are asked for and four are left; a short count is no error. The zeroed buffer
    // supplies the terminator that Read does not add.
    EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "6789");
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);

    // 5 * 2^30 = 5368709120 does not fit in 32 bits, so a truncated offset would show.
    ULONGLONG big = 5ULL << 30;
    f.SetLength(big);
    EXPECT_EQ(f.GetLength(), big);
    EXPECT_EQ(f.SeekToEnd(), big);
    f.SetLength(10);

    try {
        f.Seek(-1, CFile::begin);
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::badSeek);
        e->Delete();
    }
    EXPECT_EQ(f.GetFileName(), CString("data.bin"));
    EXPECT_EQ(f.GetFileTitle(), CString("data"));
    EXPECT_EQ(f.GetFilePath(), CString(path.c_str()));
    f.Close();
    // Close resets the handle, so a closed file can be recognized.
    EXPECT_EQ(f.m_hFile, static_cast<int>(CFile::hFileNull));

    // modeCreate alone empties the file.
    CFile g(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    EXPECT_EQ(g.GetLength(), 0u);
}

TEST_F(FileTest, OpenFailuresCarryWindowsCauses)
{
    Spit(Path("ro.txt"), "x");
    ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);
    // The same POSIX error stands behind the first three cases, so the class must tell a missing
    // file (2) from a missing directory (3). Creating does not make the directories on the way. A
    // directory opened as a file is access denied (5).
    struct Case { std::string path; UINT flags; int cause; LONG os; } cases[] = {
        {Path("missing.txt"), CFile::modeRead, CFileException::fileNotFound, 2},
        {Path("no/such/dir.txt"), CFile::modeRead, CFileException::badPath, 3},
        {Path("no/such/dir.txt"), CFile::modeCreate | CFile::modeWrite, CFileException::badPath, 3},
        {m_dir, CFile::modeRead, CFileException::accessDenied, 5},
        {"", CFile::modeRead, CFileException::badPath, 3},
    };
    for (const Case& c : cases) {
        auto [cause, os] = OpenFailure(c.path, c.flags);
        EXPECT_EQ(cause, c.cause) << c.path;
        EXPECT_EQ(os, c.os) << c.path;
    }
    // The superuser may write despite the mode 0444, so the case means something only for other
    // users.
    if (geteuid() != 0) {
        auto [cause, os] = OpenFailure(Path("ro.txt"), CFile::modeWrite);
        EXPECT_EQ(cause, CFileException::accessDenied);
        EXPECT_EQ(os, 5);
    }
    // The constructor has no way to return a failure, so it throws; the exception also carries the
    // file name.
    try {
        CFile f(Path("missing.txt").c_str(), CFile::modeRead);
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        EXPECT_EQ(e->m_strFileName, CString(Path("missing.txt").c_str()));
        e->Delete();
    }
}

TEST_F(FileTest, RenameRemoveAndStatus)
{
    Spit(Path("a"), "12345");
    Spit(Path("b"), "x");
    CFileStatus st;
    ASSERT_TRUE(CFile::GetStatus(Path("a").c_str(), st));
    EXPECT_EQ(st.m_size, 5u);
    EXPECT_EQ(st.m_attribute & CFile::directory, 0);
    // A FILETIME counts 100-nanosecond steps from 1601, so a present-day time has a nonzero high
    // half.
    EXPECT_NE(st.m_mtime.dwHighDateTime, 0u);
    ASSERT_TRUE(CFile::GetStatus(m_dir.c_str(), st));
    EXPECT_NE(st.m_attribute & CFile::directory, 0);
    EXPECT_FALSE(CFile::GetStatus(Path("none").c_str(), st));

    // A rename never replaces a file.
    try {
        CFile::Rename(Path("a").c_str(), Path("b").c_str());
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_lOsError, 183);
        e->Delete();
    }
    EXPECT_EQ(Slurp(Path("b")), "x");
    CFile::Rename(Path("a").c_str(), Path("c").c_str());
    EXPECT_EQ(Slurp(Path("c")), "12345");
    CFile::Remove(Path("c").c_str());
    try {
        CFile::Remove(Path("c").c_str());
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
        e->Delete();
    }
}

TEST(MemFileTest, GrowsFillsGapsAndRespectsFixedBuffers)
{
    CMemFile m(16);
    m.Write("abc", 3);
    // Seeking past the end is allowed; the write then fills bytes 3 to 9 with zeros, making the
    // length 11.
    m.Seek(10, CFile::begin);
    m.Write("z", 1);
    EXPECT_EQ(m.GetLength(), 11u);
    EXPECT_EQ(m.GetBuffer()[5], 0);
    std::string big(100000, 'q');
    m.Write(big.data(), static_cast<UINT>(big.size()));
    // The position was 11 after the single byte, so 11 + 100000.
    EXPECT_EQ(m.GetLength(), 100011u);
    m.SeekToBegin();
    char buf[3];
    EXPECT_EQ(m.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
    // Detach hands the buffer to the caller and leaves the file empty. It must be released with
    // free, not delete.
    BYTE* p = m.Detach();
    EXPECT_EQ(m.GetLength(), 0u);
    std::free(p);

    BYTE fixed[4] = {1, 2, 3, 4};
    // The caller's array is used directly, starts out as 4 bytes of content and cannot grow.
    CMemFile f(fixed, sizeof fixed);
    EXPECT_EQ(f.GetLength(), 4u);
    f.Seek(2, CFile::begin);
    try {
        // Three bytes from position 2 would need a size of 5, one more than the array has.
        f.Write("xyz", 3);
        FAIL();
    } catch (CFileException* e) {
        EXPECT_EQ(e->m_cause, CFileException::diskFull);
        e->Delete();
    }
    // The failed write did not move the position, so this byte lands at index 2 of the caller's
    // own array.
    f.Write("x", 1);
    EXPECT_EQ(fixed[2], 'x');
}
