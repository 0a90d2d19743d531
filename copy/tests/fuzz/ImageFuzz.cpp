// Feeds arbitrary bytes to the image file reader as a ".frw" file, and reads the sector data the
// way the image engines do, as far as its table of contents says.
#include "copy/imagefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* home = std::getenv("VEXMARA_HOME");
        return std::string(home ? home : "/tmp") + "/fuzz-" + std::to_string(getpid()) + ".frw";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CFileCDImage image;
    if (!image.Open(path.c_str(), CFile::modeRead | CFile::typeBinary))
        return 0;
    auto info = std::make_unique<READER_DISC_INFO>();
    if (!image.CheckSignature() || !image.ReadTOC(info.get()) || image.SeekToData() == 0)
        return 0;
    static BYTE buffer[COPY_BUFFER_BYTES];
    for (int i = 0; i < info->bTrackEntries; ++i) {
        const READER_TRACK_ENTRY& t = info->tracks[i];
        const WORD size = t.wSectorSize;
        const WORD per = static_cast<WORD>(COPY_BUFFER_BYTES / (size > 2352 ? size : 2352));
        // Only the first pieces of a track: the bytes are there, the table said so.
        for (DWORD done = 0, n = 0; done < t.dwLength && n < 4; done += per, ++n) {
            const WORD blocks = static_cast<WORD>(t.dwLength - done < per ? t.dwLength - done : per);
            if (image.ReadBlocks(buffer, blocks, size) != static_cast<UINT>(blocks) * size)
                std::abort();  // the reader vouched for these bytes
        }
        break;
    }
    return 0;
}
