// Builds a real CD image file of a folder on disk, as "Create Real CD Image" does for a data CD
// layout holding that folder's contents: vxisoimage [options] -o IMAGE FOLDER
//   -J        Joliet names beside the 8.3 names (the default)
//   -dos      MS-DOS 8.3 names only
//   -iso      ISO 9660 level 1 names only (invalid names get their suggested replacement)
//   -xa       CD-ROM XA units of 2056 bytes instead of Mode 1 blocks of 2048
//   -V LABEL  volume label
//   -start N  the session starts at block N of the disc (an appended session)
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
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

// The folder's entries below a folder of the layout, subfolders recursively.
bool AddFolder(CVEXMARADoc& doc, const std::string& dir, CFileNode* pParent)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(VxPathJoin(dir, "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    std::vector<std::pair<WIN32_FIND_DATAA, std::string>> entries;
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, ".."))
            continue;
        entries.emplace_back(fd, VxPathJoin(dir, fd.cFileName));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    for (auto& [find, path] : entries) {
        CFileNode* node = doc.AddFileNode(&find, CString(path.c_str()), pParent, nullptr, PRIORITY_NORMAL);
        if (!node)
            return false;
        if (node->IsFolder() && !AddFolder(doc, path, node))
            return false;
    }
    return true;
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

    CVEXMARASettings app;
    app.m_bConfirmFileReplace = FALSE;
    app.m_nReplaceAnswer = ANSWER_NONE;
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nFileNameOption = names;
    doc.m_nSectorMode = sectors;
    doc.m_nSessionStartBlock = start;
    // An image file is no disc: its size is not asked about.
    doc.m_b74MinAnswered = TRUE;
    if (!label.empty())
        PutLabel(doc, label);
    if (!AddFolder(doc, VxFullPath(folder), &doc.m_RootFolder)) {
        std::fprintf(stderr, "vxisoimage: cannot read the folder %s\n", folder.c_str());
        return 1;
    }
    if (names == FILENAMES_ISO_LEVEL1)
        app.m_nReplaceAnswer = ANSWER_ISO_YES_TO_ALL;
    int result = doc.CreateRealImage(CString(image.c_str()));
    if (result != 0) {
        std::fprintf(stderr, "vxisoimage: the image was not made (result %d)\n", result);
        return 1;
    }
    return 0;
}
