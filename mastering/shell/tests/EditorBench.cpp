// Large layouts stay responsive: Import Files of a folder of 20,000 files, the window's messages
// handled while it runs, then the file list filled with the 20,000 rows and sorted by each
// column. Prints the times.
#include "mastering/shell/tests/EditorFixture.h"

#include <chrono>
#include <cstdio>

namespace {

// Elapsed seconds since the given point as a fraction; the steady clock never runs backwards, so a
// change of the system time can't spoil a measurement.
double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

// Builds the folder on disk, imports it through the scripted dialog, then times Show and five
// header clicks. The times are only printed; the checks cover row counts, names and message
// handling, so a slow run doesn't fail.
TEST_F(Editor, TwentyThousandFilesImportAndFillTheList)
{
    constexpr int kFiles = 20000;
    const fs::path src = dir / "src";
    fs::create_directories(src / "big folder");
    char name[64];
    for (int i = 0; i < kFiles; ++i) {
        // 7919 shares no factor with 20000, so each number comes up exactly once but out of order:
        // 0, 7919, 15838, 3757 and so on. The largest product, about 158 million, fits an int.
        std::snprintf(name, sizeof name, "file number %05d.dat", (i * 7919) % kFiles);
        // Sizes cycle through 0 to 96 bytes, which gives the size sort many equal keys and some
        // empty files.
        std::ofstream(src / "big folder" / name) << std::string(static_cast<size_t>(i % 97), 'x');
    }
    Show(Root());
    // A message waiting when Add starts is handled while the import runs, not after it.
    bool handledDuringImport = false;
    auto start = std::chrono::steady_clock::now();
    double importSeconds = 0;
    // The script is set up before the command that opens the dialog. Its steps capture locals by
    // reference, so they must run before this test returns.
    VxAnswerDialog(IDD_IMPORT_FILES, VxDialogScript()
                                         .SetText(IDC_IMPORT_LOOK_IN, src.string())
                                         .SelectItems(IDC_IMPORT_LIST, {0})
                                         .Do([&](CWnd* d) {
                                             // Posted rather than sent: a sent message would be
                                             // handled right here, before Add, and prove nothing.
                                             d->PostMessage(WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED));
                                             // Restarted here so that opening the dialog and
                                             // selecting the folder don't count as import time.
                                             start = std::chrono::steady_clock::now();
                                         })
                                         .Press(IDC_IMPORT_ADD)
                                         .Do([&](CWnd*) {
                                             importSeconds = Seconds(start);
                                             handledDuringImport = !VxHelpRequests().empty();
                                         })
                                         .Press(IDOK));
    app->m_bConfirmFileReplace = FALSE;
    Frame()->SendMessage(WM_COMMAND, ID_EDIT_IMPORT_FILES);
    EXPECT_TRUE(handledDuringImport);
    CFileNode* big = Root()->FindByPath("\\big folder");
    ASSERT_NE(big, nullptr);
    // Asserted, because the times below mean nothing for a shorter list.
    ASSERT_EQ(big->m_Children.GetCount(), kFiles);

    start = std::chrono::steady_clock::now();
    Show(big);
    const double fill = Seconds(start);
    // One row more than there are files: row 0 has an empty name, so the first file is at row 1.
    ASSERT_EQ(List()->GetListCtrl().GetItemCount(), kFiles + 1);
    EXPECT_EQ(Rows()[1], "file number 00000.dat");
    double sorts[5];
    for (int column = 0; column < 5; ++column) {
        start = std::chrono::steady_clock::now();
        ClickHeader(column);
        sorts[column] = Seconds(start);
    }
    // After the last sort the row with the empty name must still be on top.
    EXPECT_EQ(Rows()[0], "");
    std::printf("import of %d files: %.2f s\n", kFiles, importSeconds);
    std::printf("file list filled with %d rows: %.2f s\n", kFiles, fill);
    std::printf("sorted by Name %.2f s, MS-DOS Name %.2f s, Size %.2f s, Modified %.2f s, CD Position %.2f s\n",
                sorts[0], sorts[1], sorts[2], sorts[3], sorts[4]);
}
