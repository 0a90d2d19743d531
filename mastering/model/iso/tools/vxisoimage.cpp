// Builds a real CD image file of a folder on disk, as "Create Real CD Image" does for a data CD
// layout holding that folder's contents: vxisoimage [options] -o IMAGE FOLDER
//   -J        Joliet names beside the 8.3 names (the default)
//   -dos      MS-DOS 8.3 names only
//   -iso      ISO 9660 level 1 names only (invalid names get their suggested replacement)
//   -xa       CD-ROM XA units of 2056 bytes instead of Mode 1 blocks of 2048
//   -V LABEL  volume label
//   -start N  the session starts at block N of the disc (an appended session)
// Each message the layout raises is written on standard error with its number and takes the
// answer of its default button; entries the layout refuses are left out and reported. The exit
// status is 0 when the image was made.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "platform/classlib/gui/dialog.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: vxisoimage [-J|-dos|-iso] [-xa] [-V label] [-start block] -o image folder\n");
    return 2;
}

// The layout of a folder on disk. It has no project file: names a check corrects stay in it.
class CToolDoc : public CVEXMARADoc {
public:
    BOOL DoSave(LPCTSTR, BOOL) override
    {
        std::fprintf(stderr, "vxisoimage: the layout is not saved: the tool keeps no project file\n");
        return TRUE;
    }
};

struct AddReport {
    int nLeftOut = 0;
    bool bCancelled = false;
};

// The folder's entries below a folder of the layout, subfolders recursively. An entry the layout
// refuses is left out, as the import leaves it out, and said so; two names that are one on the
// CD (they differ only in case) are said so too, for then one replaces the other or the two
// folders become one.
void AddFolder(CToolDoc& doc, const std::string& dir, CFileNode* pParent, AddReport& report)
{
    CVEXMARASettings& app = *GetVexmaraSettings();
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(VxPathJoin(dir, "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "vxisoimage: cannot read the folder %s; it is left out\n", dir.c_str());
        ++report.nLeftOut;
        return;
    }
    std::vector<std::pair<WIN32_FIND_DATAA, std::string>> entries;
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, ".."))
            continue;
        entries.emplace_back(fd, VxPathJoin(dir, fd.cFileName));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    for (auto& [find, path] : entries) {
        CFileNode* existing = pParent->m_Children.FindByName(find.cFileName);
        const std::string before = existing ? static_cast<LPCSTR>(existing->m_strSourcePath) : std::string();
        CFileNode* node = doc.AddFileNode(&find, CString(path.c_str()), pParent, nullptr, PRIORITY_NORMAL);
        if (app.m_nReplaceAnswer == ANSWER_CANCEL || app.m_nNodeOpResult == NODEOP_CANCELLED) {
            std::fprintf(stderr, "vxisoimage: %s was not added; the layout stops here\n", path.c_str());
            report.bCancelled = true;
            return;
        }
        if (!node || app.m_nNodeOpResult == NODEOP_TOO_DEEP || app.m_nNodeOpResult == NODEOP_REFUSED) {
            std::fprintf(stderr, "vxisoimage: %s is left out\n", path.c_str());
            ++report.nLeftOut;
            continue;
        }
        if (app.m_nNodeOpResult == NODEOP_CLASH) {
            if (node->IsFolder())
                std::fprintf(stderr, "vxisoimage: warning: %s and %s are one name on the CD; their contents go into one folder\n",
                             before.c_str(), path.c_str());
            else if (CFileNodeList::LastInsertReplaced())
                std::fprintf(stderr, "vxisoimage: warning: %s and %s are one name on the CD; %s replaces the other\n",
                             before.c_str(), path.c_str(), path.c_str());
            else
                std::fprintf(stderr, "vxisoimage: warning: %s and %s are one name on the CD; %s is left out\n",
                             before.c_str(), path.c_str(), path.c_str());
        }
        if (node->IsFolder()) {
            AddFolder(doc, path, node, report);
            if (report.bCancelled)
                return;
        }
    }
}

void PutLabel(CVEXMARADoc& doc, const std::string& label)
{
    std::memset(doc.m_PrimaryDescriptor + 40, 0, 32);
    std::memcpy(doc.m_PrimaryDescriptor + 40, label.data(), label.size() < 32 ? label.size() : 32);
    std::memset(doc.m_JolietDescriptor + 40, 0, 32);
    for (size_t i = 0; i < label.size() && i < 16; ++i)
        doc.m_JolietDescriptor[41 + 2 * i] = static_cast<BYTE>(label[i]);
}

} // namespace

int main(int argc, char** argv)
{
    BYTE names = FILENAMES_JOLIET, sectors = SECTORS_MODE1;
    std::string label, image, folder;
    DWORD start = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-J")
            names = FILENAMES_JOLIET;
        else if (a == "-dos")
            names = FILENAMES_DOS83;
        else if (a == "-iso")
            names = FILENAMES_ISO_LEVEL1;
        else if (a == "-xa")
            sectors = SECTORS_XA;
        else if (a == "-V" && i + 1 < argc)
            label = argv[++i];
        else if (a == "-start" && i + 1 < argc)
            start = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
        else if (a == "-o" && i + 1 < argc)
            image = argv[++i];
        else if (!a.empty() && a[0] != '-' && folder.empty())
            folder = a;
        else
            return Usage();
    }
    if (image.empty() || folder.empty())
        return Usage();

    // A tool has no one at a screen: every box is written on the standard error stream and
    // takes its default button's answer, whatever display there is.
    VxSetConsoleMessages(true);
    CVEXMARASettings app;
    app.m_bConfirmFileReplace = FALSE;
    app.m_nReplaceAnswer = ANSWER_NONE;
    CToolDoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nFileNameOption = names;
    doc.m_nSectorMode = sectors;
    doc.m_nSessionStartBlock = start;
    // An image file is no disc: its size is not asked about.
    doc.m_b74MinAnswered = TRUE;
    if (!label.empty())
        PutLabel(doc, label);
    const std::string root = VxFullPath(folder);
    const DWORD attributes = GetFileAttributesA(root.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        std::fprintf(stderr, "vxisoimage: %s is not a folder\n", folder.c_str());
        return 1;
    }
    AddReport report;
    AddFolder(doc, root, &doc.m_RootFolder, report);
    if (report.bCancelled)
        return 1;
    if (report.nLeftOut)
        std::fprintf(stderr, "vxisoimage: %d %s left out of the image\n", report.nLeftOut,
                     report.nLeftOut == 1 ? "entry is" : "entries are");
    if (names == FILENAMES_ISO_LEVEL1)
        app.m_nReplaceAnswer = ANSWER_ISO_YES_TO_ALL;
    int result = doc.CreateRealImage(CString(image.c_str()));
    if (result != 0) {
        std::fprintf(stderr, "vxisoimage: the image was not made (result %d)\n", result);
        return 1;
    }
    return 0;
}
