// Writes the seed corpus of the image file fuzzer into the folder given: a two-track image in
// the newer format, the same in the older one, and a three-track image with gaps.
#include "copy/imagefile.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Both layouts start from a file written by WriteTOC; the older one is then cut out of those bytes
// and written over it. Either way the sector area is filled with 0x5A up to the size SectorBytes
// gives.
bool Save(const std::string& path, const READER_DISC_INFO& d, bool old)
{
    CFileCDImage f;
    if (!f.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary))
        return false;
    f.WriteTOC(&d);
    if (old) {
        // The older layout: 17 header bytes and 36-byte track entries.
        f.Close();
        CFile in(path.c_str(), CFile::modeRead | CFile::typeBinary);
        std::string bytes(static_cast<size_t>(in.GetLength()), '\0');
        in.Read(bytes.data(), static_cast<UINT>(bytes.size()));
        in.Close();
        // A 16-byte signature replaces the first 16 bytes, and 17 of the 32 header bytes after it
        // are kept. The session part follows from offset 48.
        std::string out = "ORV_FERROW32_001" + bytes.substr(16, 17);
        const size_t sessions = 6 * d.bSessionEntries + 4;
        out += bytes.substr(48, sessions);
        std::string head = bytes.substr(48 + sessions, 4);
        // The length is stored high byte first and must match the shorter entries: two tracks give
        // 36 * 2 + 2 = 74, bytes 00 4A.
        const unsigned l2 = 36 * d.bTrackEntries + 2;
        head[0] = static_cast<char>(l2 >> 8);
        head[1] = static_cast<char>(l2);
        out += head;
        // Entries lie 37 bytes apart in the newer layout; the last byte of each is dropped.
        for (int i = 0; i < d.bTrackEntries; ++i)
            out += bytes.substr(48 + sessions + 4 + 37 * i, 36);
        CFile o(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
        o.Write(out.data(), static_cast<UINT>(out.size()));
        o.SeekToEnd();
        const std::string data(CFileCDImage::SectorBytes(d), '\x5A');
        o.Write(data.data(), static_cast<UINT>(data.size()));
        return true;
    }
    const std::string data(CFileCDImage::SectorBytes(d), '\x5A');
    f.Write(data.data(), static_cast<UINT>(data.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    auto d = std::make_unique<READER_DISC_INFO>();
    d->bKind = 1;
    d->bSessions = 1;
    d->bSessionEntries = 1;
    d->bFirstTrack = 1;
    d->bLastTrack = 3;
    d->bTracks = 3;
    // The loop below fills three entries, but the first two images take only two; the count goes
    // up to 3 before the last one.
    d->bTrackEntries = 2;
    d->dwDiscBlocks = 16;
    d->sessions[0] = SESSION_ENTRY{1, 1, 0};
    const BYTE modes[3] = {1, 15, 15};
    for (int i = 0; i < 3; ++i) {
        READER_TRACK_ENTRY& t = d->tracks[i];
        t.bTrack = static_cast<BYTE>(i + 1);
        // Starts 0, 6 and 12 with 4 blocks each leave two blocks between tracks and end at block
        // 16, the disc's size.
        t.dwStart = 6u * i;
        t.dwLength = 4;
        t.bDataMode = modes[i];
        t.bControl = i == 0 ? 4 : 0;
        t.wSectorSize = i == 2 ? 2448 : 2352;
        t.dwGapTaken = i == 1 ? 2 : 0;
    }
    bool ok = Save(dir + "/two.frw", *d, false) && Save(dir + "/old.frw", *d, true);
    d->bTrackEntries = 3;
    std::memcpy(d->tracks[1].szIsrc, "USXXX9900001", 12);
    d->tracks[1].bIsrcValid = 1;
    ok = ok && Save(dir + "/three.frw", *d, false);
    return ok ? 0 : 1;
}
