// Writes a project file of a data CD layout that holds a folder's contents, as the layout model
// saves it: vexmara_project [-kind N] PROJECT FOLDER [LABEL]. The walk-throughs open such a file;
// -kind writes another CD kind into it (the layouts no dialog offers, and kinds no layout has).
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"
#include "platform/classlib/gui/dialog.h"
#include "platform/win32/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool AddFolder(CVEXMARADoc& doc, const std::string& dir, CFileNode* pParent)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(VxPathJoin(dir, "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool ok = true;
    do {
        if (!std::strcmp(fd.cFileName, ".") || !std::strcmp(fd.cFileName, ".."))
            continue;
        const std::string path = VxPathJoin(dir, fd.cFileName);
        CFileNode* node = doc.AddFileNode(&fd, CString(path.c_str()), pParent, nullptr, PRIORITY_NORMAL);
        if (!node) {
            std::fprintf(stderr, "vexmara_project: %s was not added\n", path.c_str());
            ok = false;
        } else if (node->IsFolder()) {
            ok = AddFolder(doc, path, node) && ok;
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    int kind = CDTYPE_DATA;
    if (argc > 2 && !std::strcmp(argv[1], "-kind")) {
        kind = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vexmara_project [-kind N] PROJECT FOLDER [LABEL]\n");
        return 2;
    }
    VxSetConsoleMessages(true);
    CVEXMARASettings settings;
    settings.m_bConfirmFileReplace = FALSE;
    CVEXMARADoc doc;
    doc.NewImage(CDTYPE_DATA);
    doc.m_nSectorMode = SECTORS_MODE1;
    if (argc == 4) {
        const std::string label = argv[3];
        std::memset(doc.m_PrimaryDescriptor + 40, 0, 32);
        std::memcpy(doc.m_PrimaryDescriptor + 40, label.data(), label.size() < 32 ? label.size() : 32);
        std::memset(doc.m_JolietDescriptor + 40, 0, 32);
        for (size_t i = 0; i < label.size() && i < 16; ++i)
            doc.m_JolietDescriptor[41 + 2 * i] = static_cast<BYTE>(label[i]);
    }
    if (!AddFolder(doc, VxFullPath(argv[2]), &doc.m_RootFolder))
        return 1;
    doc.AllocateBlocks();
    doc.m_nCDType = static_cast<CDImageType>(kind);
    if (!doc.OnSaveDocument(argv[1])) {
        std::fprintf(stderr, "vexmara_project: %s was not written\n", argv[1]);
        return 1;
    }
    return 0;
}
