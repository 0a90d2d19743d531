// RIFF file access over a plain file descriptor.
#include "platform/mmedia/mmsystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// The handle keeps its own position and passes it to pread and pwrite, so the descriptor's kernel
// offset plays no part.
struct HMMIO__ {
    int fd = -1;
    uint64_t pos = 0;
    bool writable = false;
};

namespace {

UINT OpenErrorFromErrno(int err)
{
    switch (err) {
    case ENOENT: return MMIOERR_FILENOTFOUND;
    case ENOTDIR: return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS: return MMIOERR_ACCESSDENIED;
    case ENOMEM: return MMIOERR_OUTOFMEMORY;
    default: return MMIOERR_CANNOTOPEN;
    }
}

// Reads exactly n bytes at the current position, or fewer at the end of the file.
long ReadAt(HMMIO h, void* buf, size_t n)
{
    size_t done = 0;
    while (done < n) {
        // Short reads are continued and interrupted ones repeated. The handle's position moves
        // only after the loop, so a failed read leaves it where it was.
        ssize_t r = pread(h->fd, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(h->pos + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    h->pos += done;
    return static_cast<long>(done);
}

// Writes at a given offset and leaves the handle's position alone, which lets mmioAscend patch an
// earlier header. Callers move the position themselves.
long WriteAt(HMMIO h, const void* buf, size_t n, uint64_t at)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = pwrite(h->fd, static_cast<const char*>(buf) + done, n - done, static_cast<off_t>(at + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<size_t>(r);
    }
    return static_cast<long>(done);
}

// Works byte by byte, so host byte order and alignment do not matter: 24 08 00 00 in hex gives
// 0x824, or 2084. The first byte lands lowest, as in mmioFOURCC, so chunk ids compare directly.
DWORD GetLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

void PutLE32(BYTE* p, DWORD v)
{
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
    p[2] = static_cast<BYTE>(v >> 16);
    p[3] = static_cast<BYTE>(v >> 24);
}

// Asks the system each time, so growth through writes is seen. A failure counts as size 0, with
// which mmioDescend finds nothing.
uint64_t FileSize(HMMIO h)
{
    struct stat st;
    if (fstat(h->fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

} // namespace

HMMIO mmioOpenA(LPSTR pszFileName, LPMMIOINFO pmmioinfo, DWORD fdwOpen)
{
    auto fail = [&](UINT err) -> HMMIO {
        if (pmmioinfo)
            pmmioinfo->wErrorRet = err;
        return nullptr;
    };
    if (!pszFileName || !*pszFileName)
        return fail(MMIOERR_CANNOTOPEN);
    const DWORD access = fdwOpen & 0x3;
    const DWORD known = 0x3 | 0x70 | MMIO_CREATE | MMIO_ALLOCBUF;
    // The low two bits are the access mode and 3 is none of the three; 0x70 covers the sharing
    // bits. Unknown flags are refused, not ignored.
    if (access == 3 || (fdwOpen & ~known) != 0)
        return fail(MMIOERR_CANNOTOPEN);

    int flags = O_CLOEXEC;
    if (access == MMIO_READ)
        flags |= O_RDONLY;
    else if (access == MMIO_WRITE)
        flags |= O_WRONLY;
    else
        flags |= O_RDWR;
    if (fdwOpen & MMIO_CREATE) {
        // MMIO_READ is 0, so creating without naming an access mode looks like reading. It is
        // widened to read and write, or the new file could not be filled.
        if (access == MMIO_READ)
            flags = (flags & ~O_ACCMODE) | O_RDWR;
        flags |= O_CREAT | O_TRUNC;
    }
    // Only regular files, and without waiting: a pipe in the file's place would otherwise hold
    // the open (and every read) for ever.
    struct stat st;
    if (stat(pszFileName, &st) == 0 && !S_ISREG(st.st_mode))
        return fail(MMIOERR_CANNOTOPEN);
    int fd = open(pszFileName, flags | O_NONBLOCK, 0666);
    if (fd < 0)
        return fail(OpenErrorFromErrno(errno));
    // The path may name something else by the time it is opened, so the check is repeated on the
    // descriptor itself.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return fail(MMIOERR_CANNOTOPEN);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    HMMIO h = new (std::nothrow) HMMIO__;
    if (!h) {
        close(fd);
        return fail(MMIOERR_OUTOFMEMORY);
    }
    h->fd = fd;
    // Taken from flags and not from access, because creating may have widened the mode.
    h->writable = (flags & O_ACCMODE) != O_RDONLY;
    if (pmmioinfo) {
        pmmioinfo->wErrorRet = 0;
        pmmioinfo->hmmio = h;
    }
    return h;
}

MMRESULT mmioClose(HMMIO hmmio, UINT)
{
    if (!hmmio)
        return MMIOERR_CANNOTCLOSE;
    int r = close(hmmio->fd);
    // The handle is freed even when close reports an error, so it must not be used again in either
    // case.
    delete hmmio;
    return r == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

LONG mmioRead(HMMIO hmmio, HPSTR pch, LONG cch)
{
    if (!hmmio || cch < 0 || (!pch && cch > 0))
        return -1;
    return static_cast<LONG>(ReadAt(hmmio, pch, static_cast<size_t>(cch)));
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch)
{
    if (!hmmio || !hmmio->writable || cch < 0 || (!pch && cch > 0))
        return -1;
    long r = WriteAt(hmmio, pch, static_cast<size_t>(cch), hmmio->pos);
    if (r < 0)
        return -1;
    hmmio->pos += static_cast<uint64_t>(r);
    return static_cast<LONG>(r);
}

LONG mmioSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (!hmmio)
        return -1;
    int64_t base;
    switch (iOrigin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(hmmio->pos); break;
    case SEEK_END: base = static_cast<int64_t>(FileSize(hmmio)); break;
    default: return -1;
    }
    // The sum is made in 64 bits and limited to what a LONG can return. Positions past the end of
    // the file are allowed; -8 from the end of a 100-byte file gives 92.
    int64_t to = base + lOffset;
    if (to < 0 || to > 0x7FFFFFFF)
        return -1;
    hmmio->pos = static_cast<uint64_t>(to);
    return static_cast<LONG>(to);
}

MMRESULT mmioDescend(HMMIO hmmio, LPMMCKINFO pmmcki, LPCMMCKINFO pmmckiParent, UINT fuDescend)
{
    if (!hmmio || !pmmcki)
        return MMIOERR_CHUNKNOTFOUND;
    // A chunk may not reach past its parent; without a parent the file's end bounds the search.
    const uint64_t fileEnd = FileSize(hmmio);
    uint64_t end = fileEnd;
    // A chunk's size counts from its data offset, form type included: a RIFF header at 0 with size
    // 36 has its data at 8 and ends at 44.
    if (pmmckiParent)
        end = static_cast<uint64_t>(pmmckiParent->dwDataOffset) + pmmckiParent->cksize;
    // The wanted values are saved before the same record is filled with the result.
    const FOURCC wantId = pmmcki->ckid;
    const FOURCC wantType = pmmcki->fccType;

    // The search begins at the current position, which must be the start of a chunk header. When
    // nothing is found, the position is not put back.
    uint64_t at = hmmio->pos;
    for (;;) {
        if (at + 8 > end || at + 8 > fileEnd)
            return MMIOERR_CHUNKNOTFOUND;
        BYTE head[12];
        hmmio->pos = at;
        if (ReadAt(hmmio, head, 8) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = GetLE32(head);
        const DWORD size = GetLE32(head + 4);
        const uint64_t data = at + 8;
        FOURCC type = 0;
        const bool hasType = id == FOURCC_RIFF || id == FOURCC_LIST;
        if (hasType) {
            if (ReadAt(hmmio, head + 8, 4) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            type = GetLE32(head + 8);
        }
        bool match;
        // A chunk search wins over the other flags, and with no search flag the next chunk is
        // taken whatever it is.
        if (fuDescend & MMIO_FINDCHUNK)
            match = id == wantId;
        else if (fuDescend & MMIO_FINDRIFF)
            match = id == FOURCC_RIFF && type == wantType;
        else if (fuDescend & MMIO_FINDLIST)
            match = id == FOURCC_LIST && type == wantType;
        else
            match = true;
        if (match) {
            if (data > 0xFFFFFFFFull)
                return MMIOERR_CHUNKNOTFOUND;
            pmmcki->ckid = id;
            pmmcki->cksize = size;
            pmmcki->fccType = type;
            pmmcki->dwDataOffset = static_cast<DWORD>(data);
            // Clear flags mark a chunk that was found, not created, so mmioAscend will not rewrite
            // its size.
            pmmcki->dwFlags = 0;
            // For RIFF and LIST the position goes past the form type to the first inner chunk,
            // while dwDataOffset still points at the type: 12 against 8 for a file's outer chunk.
            hmmio->pos = data + (hasType ? 4 : 0);
            return MMSYSERR_NOERROR;
        }
        // Goes to the next sibling without looking inside. Odd chunks have a pad byte: data at 20
        // with size 5 leads to 26. The 64-bit sum cannot wrap on a large size, and each step
        // advances by 8 or more.
        at = data + size + (size & 1);
    }
}

MMRESULT mmioAscend(HMMIO hmmio, LPMMCKINFO pmmcki, UINT)
{
    if (!hmmio || !pmmcki)
        return MMIOERR_CANNOTSEEK;
    if (pmmcki->dwFlags & MMIO_DIRTY) {
        // A chunk we created: its size is what was written since, padded to an even length.
        if (hmmio->pos < pmmcki->dwDataOffset)
            return MMIOERR_CANNOTSEEK;
        // With data at 20 and 5 bytes written, the position is 25: a pad byte goes there, and the
        // size 5 goes to offset 16, just before the data. Inner chunks must be ascended before
        // their parent, whose size is measured from the same position.
        const uint64_t written = hmmio->pos - pmmcki->dwDataOffset;
        if (written > 0xFFFFFFFFull)
            return MMIOERR_CANNOTEXPAND;
        const DWORD size = static_cast<DWORD>(written);
        if (size & 1) {
            const BYTE pad = 0;
            if (WriteAt(hmmio, &pad, 1, hmmio->pos) != 1)
                return MMIOERR_CANNOTWRITE;
        }
        // A size given correctly at creation is already in the header, so nothing is rewritten.
        if (size != pmmcki->cksize) {
            BYTE le[4];
            PutLE32(le, size);
            if (WriteAt(hmmio, le, 4, static_cast<uint64_t>(pmmcki->dwDataOffset) - 4) != 4)
                return MMIOERR_CANNOTWRITE;
            pmmcki->cksize = size;
        }
        // Without this a second ascend would measure the size again from a position that has since
        // moved.
        pmmcki->dwFlags &= ~MMIO_DIRTY;
    }
    hmmio->pos = static_cast<uint64_t>(pmmcki->dwDataOffset) + pmmcki->cksize + (pmmcki->cksize & 1);
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, LPMMCKINFO pmmcki, UINT fuCreate)
{
    if (!hmmio || !pmmcki || !hmmio->writable)
        return MMIOERR_CANNOTWRITE;
    if (fuCreate & MMIO_CREATERIFF)
        pmmcki->ckid = FOURCC_RIFF;
    else if (fuCreate & MMIO_CREATELIST)
        pmmcki->ckid = FOURCC_LIST;
    const bool hasType = pmmcki->ckid == FOURCC_RIFF || pmmcki->ckid == FOURCC_LIST;
    BYTE head[12];
    PutLE32(head, pmmcki->ckid);
    PutLE32(head + 4, pmmcki->cksize);
    PutLE32(head + 8, pmmcki->fccType);
    const size_t n = hasType ? 12 : 8;
    // The data offset is stored in 32 bits, so a chunk whose data would begin beyond that is
    // refused before anything is written.
    if (hmmio->pos + 8 > 0xFFFFFFFFull)
        return MMIOERR_CANNOTEXPAND;
    if (WriteAt(hmmio, head, n, hmmio->pos) != static_cast<long>(n))
        return MMIOERR_CANNOTWRITE;
    // The offset points just after the size field, even when a form type follows. The position
    // goes past the whole header, and the dirty flag makes mmioAscend settle the size written here
    // provisionally.
    pmmcki->dwDataOffset = static_cast<DWORD>(hmmio->pos + 8);
    pmmcki->dwFlags = MMIO_DIRTY;
    hmmio->pos += n;
    return MMSYSERR_NOERROR;
}
