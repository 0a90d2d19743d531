// Writes the seed corpus of the project-file loader fuzzer: the "Contents" streams of a few
// layouts, one file each, into the folder given.
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/VexmaraSettings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The zeroed structure leaves the high half of the size and the times at 0. Copying at most one
// byte less than the field keeps the last byte zero, so a name that is too long is cut but still
// terminated.
WIN32_FIND_DATAA Entry(const char* name, DWORD attributes, DWORD size)
{
    WIN32_FIND_DATAA fd;
    std::memset(&fd, 0, sizeof fd);
    std::strncpy(fd.cFileName, name, sizeof fd.cFileName - 1);
    fd.dwFileAttributes = attributes;
    fd.nFileSizeLow = size;
    return fd;
}

// Serializes into memory and writes those bytes as they are, so the seed has no compound file
// around it. Returns false if the file can't be opened, written in full or closed.
bool Save(CVEXMARADoc& doc, const std::string& path)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        doc.Serialize(ar);
        // Closing flushes the archive's buffer; before that the length of the memory file could
        // fall short.
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    // Storing left the position at the end, where a read would return nothing.
    file.SeekToBegin();
    file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed after a short write too, and a failure to
    // flush still counts.
    return std::fclose(f) == 0 && ok;
}

} // namespace

// Exits with 2 on wrong usage and 1 if a seed failed. The folder must exist, as fopen does not
// create it.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s folder\n", argv[0]);
        return 2;
    }
    // Not named again here, but the documents below use the settings while nodes are added.
    CVEXMARASettings app;
    std::string dir = argv[1];
    bool ok = true;
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_DATA);
        // &= still calls Save after an earlier failure, so the other seeds are written anyway.
        ok &= Save(doc, dir + "/empty-data");
    }
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_MIXED);
        WIN32_FIND_DATAA d = Entry("Docs", FILE_ATTRIBUTE_DIRECTORY, 0);
        CFileNode* docs = doc.AddFileNode(&d, "/src/Docs", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
        WIN32_FIND_DATAA s = Entry("Sub", FILE_ATTRIBUTE_DIRECTORY, 0);
        CFileNode* sub = doc.AddFileNode(&s, "/src/Docs/Sub", docs, nullptr, PRIORITY_FASTER);
        for (int i = 0; i < 3; ++i) {
            std::string name = "file" + std::to_string(i) + ".txt";
            // Sizes of 1000, 2000 and 3000 bytes take 1, 1 and 2 blocks.
            WIN32_FIND_DATAA f = Entry(name.c_str(), FILE_ATTRIBUTE_NORMAL, 1000u * (i + 1));
            doc.AddFileNode(&f, ("/src/Docs/Sub/" + name).c_str(), sub, nullptr, PRIORITY_NORMAL);
        }
        WIN32_FIND_DATAA o = Entry("old.dat", FILE_ATTRIBUTE_NORMAL, 10);
        CFileNode* old = doc.AddFileNode(&o, "", &doc.m_RootFolder, nullptr, PRIORITY_NORMAL);
        // Set by hand, so that the stream also holds an imported node.
        old->m_bImported = 1;
        doc.AddCDAudioTrack("Track 1", "Album", 0x1234, 1, 0, 0, 300, TRACK_KIND_CD);
        WIN32_FIND_DATAA w = Entry("a.wav", FILE_ATTRIBUTE_NORMAL, 2352 * 300);
        doc.AddWaveTrack(&w, "/music/a.wav", TRACK_KIND_WAVE);
        ok &= Save(doc, dir + "/mixed");
    }
    {
        CVEXMARADoc doc;
        doc.NewImage(CDTYPE_AUDIO);
        doc.AddCDAudioTrack("One", "Title", 7, 2, 150, 0, 500, TRACK_KIND_CD);
        ok &= Save(doc, dir + "/audio");
    }
    return ok ? 0 : 1;
}
