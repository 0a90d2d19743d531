// Imports a tree of 100,000 files (one folder of 20,000, the rest in nested folders) into a
// layout and times it beside genisoimage's size scan of the same tree. Fails when the import is
// the slower of the two.
#include "mastering/model/FileImporter.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Answers both calls with null, so the timed import spends no time on a view. A tree must still be
// attached: without one the import ends as cancelled and adds nothing.
struct NullTree : CLayoutTreeView {
    HTREEITEM FindItemByPath(HTREEITEM, LPCSTR) override { return nullptr; }
    HTREEITEM InsertNodeItem(HTREEITEM, CFileNode*, int) override { return nullptr; }
};

void Touch(const fs::path& p)
{
    std::ofstream f(p);
    f << 'x';
}

// Returns the number of files written, which main compares with the node count of the layout. The
// total is 20,000 in "big" plus 40 * 10 * 200 = 80,000 in the nested folders.
size_t MakeTree(const fs::path& top)
{
    size_t files = 0;
    fs::create_directories(top / "big");
    char name[32];
    for (int i = 0; i < 20000; ++i, ++files) {
        std::snprintf(name, sizeof name, "f%07d.dat", i);
        Touch(top / "big" / name);
    }
    for (int a = 0; a < 40; ++a) {
        for (int b = 0; b < 10; ++b) {
            fs::path dir = top / ("dir" + std::to_string(a)) / ("sub" + std::to_string(b));
            fs::create_directories(dir);
            for (int c = 0; c < 200; ++c, ++files)
                Touch(dir / ("Document number " + std::to_string(c) + ".text"));
        }
    }
    return files;
}

// The steady clock doesn't jump when the system time is set, so a difference can't turn negative.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Saves the layout's archive form and reads it back, for the times beside the import.
void TimeSaveAndOpen(CVEXMARADoc& doc, double& save, double& open)
{
    auto start = std::chrono::steady_clock::now();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        // Closing flushes what the archive still buffers, so the time covers the whole write and
        // GetLength() below sees all of it.
        ar.Close();
    }
    save = Seconds(start);
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    CVEXMARADoc other;
    // The clock restarts only after the bytes are copied out and the second document exists, so
    // the opening time is that of LoadContents alone.
    start = std::chrono::steady_clock::now();
    if (!other.LoadContents(bytes.data(), bytes.size()))
        std::fprintf(stderr, "the saved layout does not load\n");
    open = Seconds(start);
}

// Each round overwrites these, so the report shows the save and open times of the last round,
// while the import and scan times are the best of both.
double g_save = 0, g_open = 0;

// Builds a fresh document for each call, so no round meets nodes of an earlier one. Setting up the
// document and settings stays outside the measured span.
double TimeImport(const fs::path& top, size_t& nodes)
{
    CVEXMARADoc doc;
    NullTree tree;
    doc.AttachLayoutTree(&tree);
    doc.NewImage(CDTYPE_DATA);
    GetVexmaraSettings()->m_nReplaceAnswer = 1;
    auto start = std::chrono::steady_clock::now();
    CFileImporter importer;
    int r = importer.Import(top.string().c_str(), "*.*", TRUE, &doc, &doc.m_RootFolder, nullptr, nullptr, nullptr,
                            PRIORITY_NORMAL);
    double t = Seconds(start);
    // Besides the files the list holds the root and the folders: 100,000 + 1 + (1 + 40 + 400) =
    // 100,442 nodes are expected.
    nodes = doc.m_PositionList.GetCount();
    if (r != IMPORT_DONE)
        std::fprintf(stderr, "import ended with %d\n", r);
    TimeSaveAndOpen(doc, g_save, g_open);
    return t;
}

// Returns the seconds taken, or -1 when the command ends with anything but success. The time
// includes starting the shell and the program.
double TimeGenisoimage(const fs::path& top)
{
    std::string cmd = "genisoimage -quiet -J -print-size '" + top.string() + "' >/dev/null 2>&1";
    auto start = std::chrono::steady_clock::now();
    int r = std::system(cmd.c_str());
    double t = Seconds(start);
    return r == 0 ? t : -1;
}

} // namespace

int main()
{
    CVEXMARASettings app;
    std::string pattern = (fs::temp_directory_path() / "vxbench-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the path is copied into
    // scratch only afterwards.
    if (!mkdtemp(pattern.data())) {
        std::printf("cannot make a scratch folder\n");
        return 1;
    }
    const fs::path scratch = pattern;
    fs::path top = scratch / "tree";
    size_t files = MakeTree(top);

    // Start values far above a real measurement, so the first round replaces them.
    double import = 1e9, geniso = 1e9;
    size_t nodes = 0;
    // The lower time of two rounds counts for each side, which keeps a first pass over uncached
    // folders from deciding the result.
    for (int round = 0; round < 2; ++round) {
        import = std::min(import, TimeImport(top, nodes));
        double g = TimeGenisoimage(top);
        if (g < 0) {
            std::printf("genisoimage failed on the tree\n");
            return 1;
        }
        geniso = std::min(geniso, g);
    }
    std::printf("tree: %zu files\nimport into the layout: %.3f s (%zu nodes in the CD-position list)\n"
                "genisoimage -print-size:  %.3f s\n"
                "saving the layout: %.3f s, opening it: %.3f s\n",
                files, import, nodes, geniso, g_save, g_open);
    fs::remove_all(scratch);
    // A quick but incomplete import must not pass. Folders and the root count as nodes too, so
    // this is a lower bound, not an exact match.
    if (nodes < files) {
        std::printf("the layout lacks nodes\n");
        return 1;
    }
    if (import > geniso) {
        std::printf("the import is slower than the scan\n");
        return 1;
    }
    return 0;
}
