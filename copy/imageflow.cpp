/*
 * Copies a disc block by block into an image file, and provides the disk space check and the
 * temporary file such a copy may need. The table of contents goes out first, then each track in
 * order, preceded by the gap after the track before it, which is the order
 * CFileCDImage::SectorBytes counts. CTempImage owns the names of a temporary image and its folder,
 * while the CFileCDImage it opens owns the descriptor.
 */
#include "copy/imageflow.h"

#include "copy/imagefile.h"
#include "copy/sourcereader.h"
#include "platform/win32/files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

int CopyCDToImageFile(CReader& reader, READER_DISC_INFO* s, CFileCDImage& file, void* buffer, DWORD bufferLength,
                      bool subcodeMode, const ImageProgress& progress)
{
    // Changes the caller's record, and must do so before WriteTOC so that the stored sizes match
    // the blocks that follow.
    if (subcodeMode && s->bKind == 0)
        for (int i = 0; i < std::min<int>(s->bTrackEntries, READER_MAX_TRACKS); ++i)
            if (s->tracks[i].bDataMode == READER_TRACK_AUDIO_MODE)
                s->tracks[i].wSectorSize = 2448;
    file.WriteTOC(s);
    // Stands ahead of SaveBlockSize so that the reader is reset on every way out, including an
    // exception from a file write.
    struct Reset {
        CReader& r;
        ~Reset() { r.ResetBlockSize(); }
    } reset{reader};
    if (reader.SaveBlockSize() != 1)
        return COPY_SOURCE_READ_FAILED;
    DWORD doneInDisc = 0;
    const int entries = std::min<int>(s->bTrackEntries, READER_MAX_TRACKS);
    for (int i = 0; i < entries; ++i) {
        const READER_TRACK_ENTRY& t = s->tracks[i];
        const bool audio = t.bDataMode == READER_TRACK_AUDIO_MODE;
        // Reads and writes pieces of `count` blocks from `from`, as they came.
        auto copy = [&](DWORD from, DWORD count, WORD size, bool own) -> int {
            if (size == 0)
                return COPY_BLOCK_SIZE_REFUSED;
            // A 65536-byte buffer takes 27 blocks of 2352 bytes or 26 of 2448. It must hold at
            // least one block, or the loop would not advance.
            const WORD per = static_cast<WORD>(bufferLength / std::max<WORD>(size, 2352));
            for (DWORD done = 0; done < count;) {
                const WORD n = static_cast<WORD>(std::min<DWORD>(per, count - done));
                const DWORD st = audio ? reader.ReadAudio(buffer, from + done, n, size, subcodeMode ? 2 : 0)
                                       : reader.ReadData(buffer, from + done, n, size);
                if (st != 1)
                    return COPY_SOURCE_READ_FAILED;
                file.Write(buffer, static_cast<UINT>(n) * size);
                done += n;
                doneInDisc += n;
                // Gap blocks count in doneInDisc but do not report. A cancel takes effect after
                // the current piece is already written.
                if (own && progress && !progress(t.bTrack, done, count, doneInDisc))
                    return COPY_CANCELLED;
            }
            return COPY_DONE;
        };
        if (reader.SetBlockSize(t.wSectorSize) != 1)
            return COPY_BLOCK_SIZE_REFUSED;
        if (i > 0) {
            const READER_TRACK_ENTRY& prev = s->tracks[i - 1];
            if (prev.dwGapTaken) {
                if (reader.SetBlockSize(prev.wSectorSize) != 1)
                    return COPY_BLOCK_SIZE_REFUSED;
                // A previous track at 0 with 1000 blocks and a gap of 150 gives blocks 1000 to
                // 1149 here.
                if (int r = copy(prev.dwStart + prev.dwLength, prev.dwGapTaken, prev.wSectorSize, false))
                    return r;
                if (reader.SetBlockSize(t.wSectorSize) != 1)
                    return COPY_BLOCK_SIZE_REFUSED;
            }
        }
        if (int r = copy(t.dwStart, t.dwLength, t.wSectorSize, true))
            return r;
    }
    file.Flush();
    return COPY_DONE;
}

LONGLONG FreeDiskSpace(const std::string& path)
{
    std::string where = path.empty() ? std::string(".") : path;
    std::error_code ec;
    // The folder that holds a file still to be made.
    while (!where.empty() && !std::filesystem::is_directory(where, ec)) {
        // A bare file name has an empty parent and becomes "."; a root is its own parent, which
        // ends the walk.
        const std::string parent = std::filesystem::path(where).parent_path().string();
        if (parent == where)
            break;
        where = parent.empty() ? "." : parent;
    }
    ULARGE_INTEGER free{};
    if (!GetDiskFreeSpaceExA(where.c_str(), &free, nullptr, nullptr))
        return -1;
    // Capped so that a huge value cannot turn negative and look like the -1 of a failed query.
    return static_cast<LONGLONG>(std::min<ULONGLONG>(free.QuadPart, 0x7FFFFFFFFFFFFFFFull));
}

CTempImage::~CTempImage()
{
    Remove();
}

bool CTempImage::Create(const std::string& tempDir, CFileCDImage& file)
{
    Remove();
    std::string base = tempDir.empty() ? std::string(".") : tempDir;
    std::string pattern = (std::filesystem::path(base) / "ferrow-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        return false;
    m_folder = pattern;
    m_path = (std::filesystem::path(m_folder) / TEMP_IMAGE_NAME).string();
    // O_EXCL and O_NOFOLLOW make the open fail rather than use an existing file or link; mode 0600
    // limits access to the owner.
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        Remove();
        return false;
    }
    file.m_hFile = fd;
    file.m_bCloseOnDelete = TRUE;
    file.SetFilePath(m_path.c_str());
    return true;
}

void CTempImage::Remove()
{
    std::error_code ec;
    if (!m_path.empty())
        std::filesystem::remove(m_path, ec);
    // The folder can only go once it is empty, so the file is removed first. Errors are ignored,
    // and the cleared names make a second call do nothing.
    if (!m_folder.empty())
        std::filesystem::remove(m_folder, ec);
    m_path.clear();
    m_folder.clear();
}
