/*
 * Copies a disc from a CD or an image file to all writers of the set at the same time, track at
 * once or disc at once. The public calls wrap the input in a Source, so both passes read the two
 * kinds alike; Choose picks the pass. A pass reads a piece into the caller's buffer, sends it to
 * the writers and reports progress, and RunPass turns every PassEnd or caught error into a result
 * code after which the clean-up runs. The passes may change the disc record they are given:
 * subcode mode alters block sizes, and the Yamaha cue sheet moves blocks from one track to the
 * next.
 */
#include "copy/copyengine.h"

#include "copy/imagefile.h"
#include "copy/sourcereader.h"
#include "copy/writerset.h"
#include "platform/classlib/gui/gui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

namespace {

// Leaves a pass with its result code; the pass's clean-up runs on the way out.
struct PassEnd {
    int code;
};

// Throwing lets code deep inside nested lambdas leave the whole pass. It may be called only from a
// pass's body, because RunPass does not catch PassEnd around the clean-up.
[[noreturn]] void End(int code)
{
    throw PassEnd{code};
}

// 0xAA is the track number a table of contents uses for the lead-out.
bool IsLeadOut(const READER_TRACK_ENTRY& t) { return t.bTrack == 0xAA; }
// This tests the data bit of the control field, while IsAudioMode looks at the data mode recorded
// for the track. Choose the one that fits: reading and converting go by the control bit, cue-sheet
// forms and subcode sizes by the mode.
bool IsData(const READER_TRACK_ENTRY& t) { return (t.bControl & 0x04) != 0; }
bool IsAudioMode(const READER_TRACK_ENTRY& t) { return t.bDataMode == READER_TRACK_AUDIO_MODE; }
// The count from the disc is limited to the size of the array, so loops over the entries stay
// inside it.
int Entries(const READER_DISC_INFO* s) { return std::min<int>(s->bTrackEntries, READER_MAX_TRACKS); }

int TrackCount(const READER_DISC_INFO* s)
{
    int n = 0;
    for (int i = 0; i < Entries(s); ++i)
        n += IsLeadOut(s->tracks[i]) ? 0 : 1;
    return n;
}

// Null means the record has no entry but lead-outs; callers have to check for that.
const READER_TRACK_ENTRY* FirstTrack(const READER_DISC_INFO* s)
{
    for (int i = 0; i < Entries(s); ++i)
        if (!IsLeadOut(s->tracks[i]))
            return &s->tracks[i];
    return nullptr;
}

// "%1" and "%2" of a status text.
std::string Fill(const char* text, DWORD a, DWORD b)
{
    std::string s = text;
    // Only the first occurrence of each mark is replaced. "Copying track %1 of %2 ..." with 2 and
    // 5 becomes "Copying track 2 of 5 ...".
    for (auto [key, value] : {std::pair<const char*, DWORD>{"%1", a}, {"%2", b}}) {
        const size_t at = s.find(key);
        if (at != std::string::npos)
            s.replace(at, 2, std::to_string(value));
    }
    return s;
}

void SetSubcodeBlockSizes(READER_DISC_INFO* s)
{
    if (s->bKind != 0)
        return;
    // 2448 is 2352 bytes of audio and 96 of subcode. The passes take their read sizes from this
    // field, so the change must come before any block is read or any cue sheet built.
    for (int i = 0; i < Entries(s); ++i)
        if (IsAudioMode(s->tracks[i]))
            s->tracks[i].wSectorSize = 2448;
}

bool Usable(const CRecorder& rec, int i)
{
    // A writer that failed or was lost stays in the set but is left out from then on.
    return !rec.IsFailed(i) && !rec.Writer(i).bLost;
}

bool UsedWriters(CRecorder& rec, const std::function<bool(const WRITER_INFO&)>& test)
{
    // An empty set, or one without a usable writer, gives false.
    for (int i = 0; i < rec.GetCount(); ++i)
        if (Usable(rec, i) && test(rec.Writer(i)))
            return true;
    return false;
}

// Writes one eight-byte cue-sheet entry and moves the pointer past it. The position in blocks
// becomes minute, second and frame in BCD, at 75 frames a second: 4650 gives 1 minute, 2 seconds
// and 0 frames.
void Put(BYTE*& e, BYTE a, BYTE b, BYTE c, BYTE d, BYTE f, DWORD msf)
{
    e[0] = a;
    e[1] = b;
    e[2] = c;
    e[3] = d;
    e[4] = f;
    e[5] = ToBCD(static_cast<BYTE>(msf / 4500));
    e[6] = ToBCD(static_cast<BYTE>((msf % 4500) / 75));
    e[7] = ToBCD(static_cast<BYTE>(msf % 75));
    e += 8;
}

// Writes an entry that carries text. With 0xFF for b there is no second byte and the text starts
// one byte earlier. The callers' lengths each fill eight bytes: 1 + 7, 1 + 6 and a zero, or 1 + 1
// + 6.
void PutText(BYTE*& e, BYTE a, BYTE b, const char* text, size_t n, bool zeroLast)
{
    e[0] = a;
    size_t at = 1;
    if (b != 0xFF)
        e[at++] = b;
    for (size_t i = 0; i < n; ++i)
        e[at++] = static_cast<BYTE>(text[i]);
    if (zeroLast)
        e[at++] = 0;
    e += 8;
}

void Shorten(WORD* length, WORD by)
{
    *length = *length > by ? static_cast<WORD>(*length - by) : 0;
}

BYTE SonyForm(const READER_TRACK_ENTRY& t, int kind, int column, WORD prevBlockSize)
{
    // column 0: index 0 of the first track; 1: index 0 after a gap copied from the source;
    // 2: index 0 without one; 3: index 1.
    switch (t.bDataMode) {
    case 0: return column == 0 || column == 2 ? 0x08 : 0x0A;
    // In a gap copied from the source (column 1) the blocks are still those of the track before,
    // so the form follows that track's block size: 2048 gives 0x11, any other size 0x13.
    case 1:
        if (kind == 1) {
            if (column == 0 || column == 2)
                return 0x10;
            return (column == 1 ? prevBlockSize : t.wSectorSize) == 2048 ? 0x11 : 0x13;
        }
        return column == 0 || column == 2 ? 0x20 : 0x26;
    case 2:
        if (kind == 2)
            return column == 0 || column == 2 ? 0x18 : 0x1A;
        return column == 0 || column == 2 ? 0x20 : 0x26;
    case READER_TRACK_AUDIO_MODE: return column == 0 || column == 2 ? 0x00 : 0x01;
    default: return 0;
    }
}

void YamahaForm(const READER_TRACK_ENTRY& t, int kind, bool subcodeMode, BYTE* form, BYTE* scms)
{
    *form = 0;
    *scms = 0;
    switch (t.bDataMode) {
    case 1:
        *form = 0x02;
        *scms = t.wSectorSize == 2048 ? 0x03 : 0x07;
        break;
    case 2:
        *form = kind == 3 ? 0x05 : kind == 4 ? 0x04 : 0x03;
        *scms = 0x07;
        break;
    // Audio is announced with subcode only when the mode is on and the track's blocks really have
    // 2448 bytes.
    case READER_TRACK_AUDIO_MODE: *scms = subcodeMode && t.wSectorSize == 2448 ? 0x10 : 0x00; break;
    default: break;
    }
}

// What one writer of the set is sent for a track-at-once track.
enum class Convert { AsRead, UserData, XaForm, SwapAudio };

// The defaults describe a Mode 1 track of 2048-byte blocks sent just as it was read.
struct TrackPlan {
    WORD dataForm = 1;
    WORD blockSize = 2048;
    BYTE xa = 0;
    Convert convert = Convert::AsRead;
};

// Decides how one writer takes one track. TrackAtOnce asks for the plan when it opens the track
// and again for each piece; the result depends on the arguments alone, so the blocks sent match
// the format the track was opened with.
TrackPlan PlanTrack(const READER_TRACK_ENTRY& t, int kind, int type, bool subcodeMode)
{
    TrackPlan p;
    const DriverFamily family = FamilyOf(type);
    const bool swapFamily = family == DriverFamily::Ims || family == DriverFamily::Ricoh;
    if (!IsData(t)) {
        // Bit 0 of the control field marks pre-emphasis on an audio track and selects the other
        // audio form.
        p.dataForm = (t.bControl & 0x01) ? 4 : 3;
        p.blockSize = subcodeMode ? 2448 : 2352;
        p.convert = swapFamily ? Convert::SwapAudio : Convert::AsRead;
        return p;
    }
    const bool mode2 = t.bDataMode == 2;
    const BYTE xa = kind == 3 || kind == 4 ? 1 : 0;
    if (family == DriverFamily::Sony) {
        p.dataForm = mode2 ? 2 : 1;
        // Sony writers get the blocks exactly as the source delivers them, so the block size
        // follows the track.
        p.blockSize = t.wSectorSize;
        return p;
    }
    if (!mode2) {
        p.dataForm = 1;
        // The other families take only the user data of a Mode 1 block, whatever size was read.
        p.blockSize = 2048;
        p.convert = Convert::UserData;
        return p;
    }
    p.dataForm = 2;
    p.xa = xa;
    if (family == DriverFamily::Ims) {
        p.blockSize = 2332;
        p.convert = Convert::XaForm;
    } else {
        p.blockSize = 2336;
        p.convert = Convert::UserData;
    }
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

BYTE ToBCD(BYTE n)
{
    // 45 becomes 0x45. Only values from 0 to 99 have a two-digit BCD form.
    return static_cast<BYTE>(((n / 10) << 4) | (n % 10));
}

// Copies each raw 2352-byte sector from its subheader on and packs the results without padding.
// Byte 18 is the submode, whose bit 0x20 marks Form 2: such a sector gives 2332 bytes and a Form 1
// sector 2056, so one of each returns 4388.
DWORD ExtractXAForm(const void* sectors, void* out, WORD count)
{
    const BYTE* in = static_cast<const BYTE*>(sectors);
    BYTE* o = static_cast<BYTE*>(out);
    DWORD written = 0;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* s = in + static_cast<size_t>(i) * 2352;
        const DWORD n = (s[18] & 0x20) ? 2332 : 2056;
        std::memcpy(o + written, s + 16, n);
        written += n;
    }
    return written;
}

// Skips the 12 sync and 4 header bytes of each raw 2352-byte sector and copies blockSize bytes
// from there. The second sector of a 2048-byte run is thus read from 2352 + 16 = 2368 and written
// at 2048. Any size but the three accepted ones copies nothing and returns 0.
DWORD ExtractUserData(const void* sectors, void* out, WORD blockSize, WORD count)
{
    if (blockSize != 2048 && blockSize != 2332 && blockSize != 2336)
        return 0;
    const BYTE* in = static_cast<const BYTE*>(sectors);
    BYTE* o = static_cast<BYTE*>(out);
    for (WORD i = 0; i < count; ++i)
        std::memcpy(o + static_cast<size_t>(i) * blockSize, in + static_cast<size_t>(i) * 2352 + 16, blockSize);
    return static_cast<DWORD>(count) * blockSize;
}

int AllLaterTracksAudio(const READER_DISC_INFO* s)
{
    // A disc with a single track passes whatever its mode.
    if (s->bTracks == 1)
        return 1;
    const READER_TRACK_ENTRY* first = FirstTrack(s);
    // The first track may be data or audio but must have a known mode; a record without tracks
    // fails here.
    if (!first || (first->bDataMode != 1 && first->bDataMode != 2 && !IsAudioMode(*first)))
        return 0;
    for (int i = 0; i < Entries(s); ++i) {
        const READER_TRACK_ENTRY& t = s->tracks[i];
        if (&t != first && !IsLeadOut(t) && !IsAudioMode(t))
            return 0;
    }
    return 1;
}

std::string FormatWritingTime(DWORD blocks, int speed)
{
    if (speed <= 0)
        speed = 1;
    // At 150 KB a second for each speed step the result is in 1/1024 seconds, so 3686400 is one
    // hour. 4500 blocks at speed 1 give 70560, shown as 00:01:08. The 64-bit product keeps large
    // block counts from overflowing.
    const ULONGLONG t = static_cast<ULONGLONG>(blocks) * 2352 / (static_cast<ULONGLONG>(speed) * 150);
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(t / 3686400),
                  static_cast<unsigned>((t / 1024 % 3600) / 60), static_cast<unsigned>(t / 1024 % 60));
    return text;
}

// ---------------------------------------------------------------------------------------------
// Where a pass reads the source from

class CCopyEngine::Source {
public:
    virtual ~Source() = default;
    virtual bool FromCD() const = 0;
    // Called once in a pass before the first read. The pass sets the block size again whenever it
    // moves to blocks of another size.
    virtual void Prepare() = 0;
    virtual void SetBlockSize(WORD size) = 0;
    // The next blocks: from a CD at lba, from an image where the file stands.
    virtual void Read(void* buffer, DWORD lba, WORD blocks, WORD size, bool audio) = 0;
    // Past blocks in an image that the pass does not write.
    virtual void Skip(DWORD blocks, WORD size) = 0;
    // Runs in the clean-up, even when the pass ended before Prepare, so it must cope with that and
    // must not call End.
    virtual void Finish() = 0;
};

class CCopyEngine::CDSource : public Source {
public:
    CDSource(CReader& reader, bool subcode) : m_reader(reader), m_subcode(subcode) {}
    bool FromCD() const override { return true; }
    void Prepare() override
    {
        // This is the counterpart of ResetBlockSize in Finish, so it has to come before the first
        // SetBlockSize.
        if (m_reader.SaveBlockSize() != 1)
            End(COPY_SOURCE_READ_FAILED);
    }
    void SetBlockSize(WORD size) override
    {
        if (m_reader.SetBlockSize(size) != 1)
            End(COPY_BLOCK_SIZE_REFUSED);
    }
    void Read(void* buffer, DWORD lba, WORD blocks, WORD size, bool audio) override
    {
        // Subcode is asked for only on audio reads; data tracks are read the same way in either
        // mode.
        const DWORD st = audio ? m_reader.ReadAudio(buffer, lba, blocks, size, m_subcode ? 2 : 0)
                               : m_reader.ReadData(buffer, lba, blocks, size);
        if (st != 1)
            End(COPY_SOURCE_READ_FAILED);
    }
    // A CD is read by address, so unwritten blocks need no step of their own.
    void Skip(DWORD, WORD) override {}
    void Finish() override { m_reader.ResetBlockSize(); }

private:
    CReader& m_reader;
    bool m_subcode;
};

class CCopyEngine::ImageSource : public Source {
public:
    explicit ImageSource(CFileCDImage& image) : m_image(image) {}
    bool FromCD() const override { return false; }
    void Prepare() override
    {
        if (m_image.SeekToData() == 0)
            End(COPY_IMAGE_ERROR);
    }
    // An image has no drive to set; each read is given its block size.
    void SetBlockSize(WORD) override {}
    void Read(void* buffer, DWORD, WORD blocks, WORD size, bool) override
    {
        // Fewer bytes than asked for end the pass, because a short piece would leave old data at
        // the end of the buffer.
        if (m_image.ReadBlocks(buffer, blocks, size) != static_cast<UINT>(blocks) * size)
            End(COPY_IMAGE_ERROR);
    }
    void Skip(DWORD blocks, WORD size) override
    {
        // The byte count is worked out in 64 bits before it becomes the file offset.
        m_image.Seek(static_cast<LONGLONG>(static_cast<ULONGLONG>(blocks) * size), CFile::current);
    }
    void Finish() override {}

private:
    CFileCDImage& m_image;
};

// ---------------------------------------------------------------------------------------------
// Cue sheets

bool CCopyEngine::HostSendsPregaps(int type)
{
    // The answer decides two things in DiscAtOnce: which cue-sheet layout a writer gets, and
    // whether pre-gaps are sent to it as zero blocks.
    return FamilyOf(type) != DriverFamily::Sony;
}

WORD CCopyEngine::CueSheetBytes(int type, const READER_DISC_INFO* s)
{
    const int tracks = TrackCount(s) + 1;
    // This is the largest size the sheet can have. A Sony track takes two entries of 8 bytes, with
    // lead-in and lead-out on top; a Yamaha track takes four, with two catalogue entries, lead-in
    // and lead-out on top. Three tracks give 64 and 128 bytes.
    return static_cast<WORD>(FamilyOf(type) == DriverFamily::Sony ? 16 * tracks : 32 * tracks);
}

// Fills `cue`, which must have room for CueSheetBytes. Entries are written one after another, and
// each one left out is taken off the length, so *length ends as the bytes used. A Yamaha sheet for
// one track with a pre-gap but no catalogue number or ISRC shrinks from 64 to 32. For the Yamaha
// layout the record itself may change as well.
void CCopyEngine::BuildCueSheet(BYTE* cue, WORD* length, int type, READER_DISC_INFO* s, bool subcodeMode)
{
    *length = CueSheetBytes(type, s);
    const READER_TRACK_ENTRY* first = FirstTrack(s);
    if (!first)
        return;
    BYTE* e = cue;
    // p is the running position in blocks, counted from the start of the first track's pre-gap.
    DWORD p = 0;
    const int kind = s->bKind;
    if (FamilyOf(type) == DriverFamily::Sony) {
        const BYTE discType = kind == 2 || kind == 3 ? 0x20 : kind == 4 ? 0x10 : 0x00;
        Put(e, IsData(*first) ? 0x41 : 0x01, 0, 0, 0, 0, 0);
        e[-2] = discType;  // the lead-in's SEC carries the disc type
        const READER_TRACK_ENTRY* prev = nullptr;
        for (int i = 0; i < Entries(s); ++i) {
            const READER_TRACK_ENTRY& t = s->tracks[i];
            if (IsLeadOut(t))
                continue;
            const BYTE ctl = IsData(t) ? 0x41 : 0x01;
            // The number comes from the entry's place in the table, not from bTrack, so lead-out
            // entries are expected after the tracks.
            const BYTE tno = ToBCD(static_cast<BYTE>(i + 1));
            if (t.dwPregap) {
                const int column = !prev ? 0 : prev->dwGapTaken ? 1 : 2;
                Put(e, ctl, tno, 0x00, SonyForm(t, kind, column, prev ? prev->wSectorSize : 0), 0, p);
                p += t.dwPregap;
            } else {
                Shorten(length, 8);
            }
            // With a pre-gap of 150 and a length of 1000, index 0 stands at 0, index 1 at 150 and
            // the next track starts at 1150.
            Put(e, ctl, tno, 0x01, SonyForm(t, kind, 3, 0), 0, p);
            p += t.dwLength;
            prev = &t;
        }
        Put(e, IsData(*first) ? 0x41 : 0x01, 0xAA, 0x01, 0, 0, p);
        return;
    }

    // The Yamaha layout: an audio track without a pre-gap gets 150 blocks of the track before it.
    for (int i = 1; i < Entries(s); ++i) {
        READER_TRACK_ENTRY& t = s->tracks[i];
        READER_TRACK_ENTRY& before = s->tracks[i - 1];
        // The track before must be longer than the 150 blocks it gives, so that some of it
        // remains. Because the pre-gap is no longer zero afterwards, building the sheet again from
        // the same record takes nothing more.
        if (!IsLeadOut(t) && !IsLeadOut(before) && IsAudioMode(t) && t.dwPregap == 0 && before.dwLength > 150) {
            before.dwGapTaken = 150;
            // Length and gap still add up to the old length: 1000 becomes 850 and 150. DiscAtOnce
            // finds the gap's blocks directly behind the shortened track.
            before.dwLength -= 150;
            t.dwPregap = 150;
        }
    }
    if (s->bMcnValid) {
        const BYTE ctl = kind == 0 ? 0x02 : 0x42;
        // The 13 digits are split into 7 and 6 over two entries, the second closed by a zero byte.
        PutText(e, ctl, 0xFF, s->szMcn, 7, false);
        PutText(e, ctl, 0xFF, s->szMcn + 7, 6, true);
    } else {
        Shorten(length, 16);
    }
    BYTE leadInForm = 0x02;
    switch (kind) {
    case 0: leadInForm = 0x00; break;
    case 1: leadInForm = first->bDataMode == 2 ? 0x03 : 0x02; break;
    case 3: leadInForm = 0x05; break;
    case 4: leadInForm = 0x04; break;
    default: break;
    }
    Put(e, IsData(*first) ? 0x41 : 0x01, 0, 0, leadInForm, 0, 0);
    BYTE lastForm = leadInForm;
    const READER_TRACK_ENTRY* last = first;
    for (int i = 0; i < Entries(s); ++i) {
        const READER_TRACK_ENTRY& t = s->tracks[i];
        if (IsLeadOut(t))
            continue;
        const BYTE tno = ToBCD(static_cast<BYTE>(i + 1));
        if (t.bIsrcValid) {
            const BYTE ctl = IsData(t) ? 0x43 : 0x03;
            // The 12 characters of the ISRC go in two halves ahead of the track's index entries.
            PutText(e, ctl, tno, t.szIsrc, 6, false);
            PutText(e, ctl, tno, t.szIsrc + 6, 6, false);
        } else {
            Shorten(length, 16);
        }
        BYTE form, scms;
        YamahaForm(t, kind, subcodeMode, &form, &scms);
        const BYTE ctl = IsData(t) ? 0x41 : 0x01;
        if (t.dwPregap) {
            Put(e, ctl, tno, 0x00, form, scms, p);
            p += t.dwPregap;
        } else {
            Shorten(length, 8);
        }
        Put(e, ctl, tno, 0x01, form, scms, p);
        p += t.dwLength;
        lastForm = form;
        last = &t;
    }
    // The lead-out takes control and form from the last track, where the Sony sheet uses the first
    // track's control.
    Put(e, IsData(*last) ? 0x41 : 0x01, 0xAA, 0x01, lastForm, 0, p);
}

// ---------------------------------------------------------------------------------------------
// The passes

CCopyEngine::CCopyEngine(CRecorder& writers, CReader& reader, CCopyProgress& progress)
    : m_writers(writers), m_reader(reader), m_progress(progress), m_bSubcodeMode(false)
{
}

void CCopyEngine::ShowPieceProgress(DWORD piece, DWORD doneInTrack, DWORD trackLength, DWORD donePass, DWORD total,
                                    int simulate, int speed, bool last)
{
    // Text and the cancel check come only with every tenth piece and the last one of a run, so a
    // cancel may wait for up to ten pieces.
    if (piece % 10 == 0 || last) {
        m_progress.SetStatusText(1, Fill("Current track: %1 of %2 blocks copied.", doneInTrack, trackLength));
        if (m_progress.UpdateProgress(donePass, total, simulate))
            End(COPY_CANCELLED);
    }
    // The guard keeps the unsigned difference from wrapping when more blocks went out than the
    // disc's total.
    m_progress.SetRemainingBlocks(total > donePass ? total - donePass : 0, speed);
}

namespace {

// Runs a pass's body and turns the ways out of it into result codes; the clean-up runs in
// every case.
template <typename Body, typename Cleanup>
int RunPass(Body&& body, Cleanup&& cleanup)
{
    int result = COPY_DONE;
    try {
        // The wait cursor belongs to the try block, so it is gone before a message box opens.
        CWaitCursor wait;
        body();
    } catch (const PassEnd& e) {
        result = e.code;
    } catch (CFileException* e) {
        // The class library throws its exceptions as pointers, and whoever catches one has to
        // delete it.
        e->Delete();
        AfxMessageBox("File I/O error.", MB_OK | MB_ICONHAND);
        result = COPY_IMAGE_ERROR;
    } catch (CMemoryException* e) {
        e->Delete();
        AfxMessageBox("Out of memory.", MB_OK | MB_ICONHAND);
        result = COPY_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        AfxMessageBox("Out of memory.", MB_OK | MB_ICONHAND);
        result = COPY_OUT_OF_MEMORY;
    }
    // A file error during the clean-up is dropped, so the pass's own result stands.
    try {
        cleanup();
    } catch (CFileException* e) {
        e->Delete();
    }
    return result;
}

// Every track entry but the lead-out ones, in order, after its status line; a track without a
// block size is a source that cannot be read.
template <typename F>
void EachTrack(READER_DISC_INFO* s, bool fromCD, CCopyProgress& progress, F&& f)
{
    const READER_TRACK_ENTRY* prev = nullptr;
    const int entries = Entries(s);
    for (int i = 0; i < entries; ++i) {
        const READER_TRACK_ENTRY& t = s->tracks[i];
        if (IsLeadOut(t))
            continue;
        progress.SetStatusText(0, Fill("Copying track %1 of %2 ...", i + 1, entries));
        if (t.wSectorSize == 0)
            End(fromCD ? COPY_SOURCE_READ_FAILED : COPY_IMAGE_ERROR);
        // The callback gets the last track before this one, with lead-out entries passed over; it
        // is null for the first track.
        f(t, prev);
        prev = &t;
    }
}

void CheckRound(CRecorder& rec, DWORD st)
{
    // One failed writer does not stop the copy for the others. The pass ends when none is left or
    // the round timed out.
    if (st == CRecorder::kTimedOut || rec.AllFailed())
        End(COPY_WRITE_FAILED);
}

} // namespace

int CCopyEngine::TrackAtOnce(Source& src, READER_DISC_INFO* s, int speed, int simulate, int finalize, void* buffer,
                             DWORD bufferLength)
{
    CRecorder& rec = m_writers;
    // Body and clean-up share these flags, so the clean-up undoes only the steps that were
    // reached.
    bool reserved = false, trackOpen = false;
    auto body = [&] {
        // An image already fixes the size of its stored blocks, so only a CD source is switched to
        // subcode blocks here.
        if (src.FromCD() && m_bSubcodeMode)
            SetSubcodeBlockSizes(s);
        // A Mode 2 track that a writer of the set cannot take stops the pass before anything is
        // written.
        for (int i = 0; i < Entries(s); ++i) {
            const READER_TRACK_ENTRY& t = s->tracks[i];
            if (!IsLeadOut(t) && IsData(t) && t.bDataMode == 2 &&
                UsedWriters(rec, [](const WRITER_INFO& w) { return w.nDriverType == DRIVER_RICOH_RO1060C; }))
                End(COPY_FORMAT_NOT_WRITABLE);
        }
        // One work buffer for each way of converting a piece.
        std::map<std::pair<Convert, WORD>, std::vector<BYTE>> work;
        rec.ReserveAll(0, 0);
        reserved = true;
        const WORD openMode = simulate ? CDR_OPEN_TEST_WRITE : CDR_OPEN_WRITE;
        const DWORD total = s->dwDiscBlocks;
        m_progress.UpdateProgress(0, total, simulate);
        src.Prepare();
        DWORD donePass = 0;
        EachTrack(s, src.FromCD(), m_progress, [&](const READER_TRACK_ENTRY& t, const READER_TRACK_ENTRY* prev) {
            const WORD readSize = t.wSectorSize;
            src.SetBlockSize(readSize);
            // In an image the blocks taken as a gap still lie between the two tracks, stored in
            // the earlier track's block size. They must be passed over before this track is read.
            if (prev)
                src.Skip(prev->dwGapTaken, prev->wSectorSize);
            const bool audio = !IsData(t);
            CheckRound(rec, rec.TrackOpenEach(
                                [&](const WRITER_INFO& w) {
                                    const TrackPlan p = PlanTrack(t, s->bKind, w.nDriverType, m_bSubcodeMode);
                                    return TRACK_OPEN_ARGS{0, openMode, p.dataForm, static_cast<BYTE>(speed), s->bKind,
                                                           p.blockSize, 0, p.xa, 0};
                                },
                                1));
            trackOpen = true;
            // Dividing by at least 2352 leaves room for raw sectors: 65536 bytes hold 27 blocks
            // even when each has only 2048. The buffer must hold at least one such block, since a
            // piece of no blocks would never advance the loop.
            const WORD per = static_cast<WORD>(bufferLength / std::max<WORD>(readSize, 2352));
            DWORD piece = 0;
            for (DWORD done = 0; done < t.dwLength; ++piece) {
                const WORD n = static_cast<WORD>(std::min<DWORD>(per, t.dwLength - done));
                src.Read(buffer, t.dwStart + done, n, readSize, audio);
                // Each writer's family takes its own block layout; a layout is made once for all
                // the writers that take it.
                std::map<const WRITER_INFO*, std::pair<const BYTE*, TrackPlan>> out;
                std::map<std::pair<Convert, WORD>, const BYTE*> made;
                for (int k = 0; k < rec.GetCount(); ++k) {
                    if (!Usable(rec, k))
                        continue;
                    const WRITER_INFO& w = rec.Writer(k);
                    const TrackPlan p = PlanTrack(t, s->bKind, w.nDriverType, m_bSubcodeMode);
                    const BYTE* data = static_cast<const BYTE*>(buffer);
                    // User data that was already read at the wanted size, such as 2048-byte
                    // blocks, needs no extraction.
                    const bool asRead = p.convert == Convert::AsRead ||
                                        (p.convert == Convert::UserData && p.blockSize == readSize);
                    if (!asRead) {
                        const auto key = std::make_pair(p.convert, p.blockSize);
                        auto m = made.find(key);
                        if (m == made.end()) {
                            std::vector<BYTE>& b = work[key];
                            // The buffer is made at first use and kept for later pieces. It is as
                            // long as the read buffer, which no conversion exceeds.
                            if (b.empty())
                                b.assign(bufferLength, 0);
                            switch (p.convert) {
                            case Convert::UserData: ExtractUserData(buffer, b.data(), p.blockSize, n); break;
                            case Convert::XaForm: ExtractXAForm(buffer, b.data(), n); break;
                            case Convert::SwapAudio:
                                // The swap works on a copy because other writers may take the same
                                // piece unswapped.
                                std::memcpy(b.data(), buffer, static_cast<size_t>(n) * readSize);
                                SwapAudioBytes(b.data(), static_cast<DWORD>(n) * readSize);
                                break;
                            case Convert::AsRead: break;
                            }
                            // Adding entries to a std::map does not move the others, so this
                            // pointer stays valid while further layouts are made.
                            m = made.emplace(key, b.data()).first;
                        }
                        data = m->second;
                    }
                    // The writer's address is the key, so the round below must be handed the same
                    // objects that Writer(k) returns.
                    out[&w] = {data, p};
                }
                CheckRound(rec, rec.PostedRound(false, true, nullptr, [&](WRITER_INFO& w) {
                    auto it = out.find(&w);
                    // Writers that were not usable when the piece was prepared have no entry and
                    // are left out of the round.
                    if (it == out.end())
                        return CRecorder::kNotAddressed;
                    w.bDaoWrite = 0;
                    return CRecorder::DrvTrackWrite(w, 0, const_cast<BYTE*>(it->second.first), n,
                                                    it->second.second.blockSize, it->second.second.xa,
                                                    &CRecorder::OnSrbComplete);
                }));
                done += n;
                donePass += n;
                ShowPieceProgress(piece, done, t.dwLength, donePass, total, simulate, speed, done >= t.dwLength);
            }
            // Cleared before the close, so that a failure there does not make the clean-up close
            // the track a second time.
            trackOpen = false;
            CheckRound(rec, rec.TrackCloseAll(0, 1, 1));
        });
        m_progress.SetStatusText(0, "Writing TOC. It will take about 2 minutes ...");
        m_progress.SetStatusText(1, "Please wait ...");
        // After a test write there are no written tracks to fixate.
        if (!simulate) {
            rec.FixationAll(rec.GetCount() > 1 ? 1 : 0, finalize ? 0 : 1, s->bKind, 1);
            // A writer whose table of contents was not written has failed the copy.
            if (rec.AllFailed())
                End(COPY_WRITE_FAILED);
        }
        m_progress.UpdateProgress(total, total, simulate);
    };
    auto cleanup = [&] {
        // An open track is closed before the writers are released and ejected. The clean-up also
        // runs after success, so the discs come out either way.
        if (trackOpen)
            rec.TrackCloseAll(0, 1, 1);
        if (reserved)
            rec.ReleaseAll(0, 0);
        rec.EjectAll();
        src.Finish();
    };
    return RunPass(body, cleanup);
}

int CCopyEngine::DiscAtOnce(Source& src, READER_DISC_INFO* s, int speed, int simulate, void* buffer,
                            DWORD bufferLength)
{
    CRecorder& rec = m_writers;
    bool reserved = false, started = false;
    auto body = [&] {
        // Unlike TrackAtOnce this applies to an image as well, and it precedes the cue sheets
        // because their forms depend on the block size.
        if (m_bSubcodeMode)
            SetSubcodeBlockSizes(s);
        // Every writer must take the disc-at-once commands, or it would end the pass blank.
        if (UsedWriters(rec, [](const WRITER_INFO& w) { return !CRecorder::DiscAtOnceCapable(w.nDriverType); }))
            End(COPY_DAO_NOT_POSSIBLE);
        const READER_TRACK_ENTRY* first = FirstTrack(s);
        if (!first)
            End(COPY_SOURCE_READ_FAILED);
        // The capability and track checks come first, so a refused copy reserves no writer.
        rec.ReserveAll(0, 0);
        reserved = true;
        // Each family's cue sheet: the Sony one first, from the record as the source gave it,
        // then the Yamaha layout, which moves blocks in the record.
        auto sonyWriter = [](const WRITER_INFO& w) { return !CCopyEngine::HostSendsPregaps(w.nDriverType); };
        auto pregapWriter = [](const WRITER_INFO& w) { return CCopyEngine::HostSendsPregaps(w.nDriverType); };
        std::vector<BYTE> sonyCue, yamahaCue;
        WORD sonyLength = 0, yamahaLength = 0;
        if (UsedWriters(rec, sonyWriter)) {
            sonyCue.assign(CueSheetBytes(DRIVER_SONY_CDU920S, s), 0);
            BuildCueSheet(sonyCue.data(), &sonyLength, DRIVER_SONY_CDU920S, s, m_bSubcodeMode);
        }
        const bool zeros = UsedWriters(rec, pregapWriter);
        if (zeros) {
            yamahaCue.assign(CueSheetBytes(DRIVER_YAMAHA_CDR100, s), 0);
            BuildCueSheet(yamahaCue.data(), &yamahaLength, DRIVER_YAMAHA_CDR100, s, m_bSubcodeMode);
        }
        // Whether any pre-gap goes out as zero blocks: the warning about the writers that may not
        // take them is given now, before any writer starts, never in the middle of the run.
        bool zeroBlocks = false;
        const READER_TRACK_ENTRY* prevTrack = nullptr;
        for (int i = 0; zeros && i < Entries(s); ++i) {
            const READER_TRACK_ENTRY& t = s->tracks[i];
            if (IsLeadOut(t))
                continue;
            // This follows the choice made in the track loop below: a pre-gap goes out as zeros
            // unless the track before gave up blocks for it.
            zeroBlocks = zeroBlocks || ((!prevTrack || !prevTrack->dwGapTaken) && t.dwPregap != 0);
            prevTrack = &t;
        }
        if (zeroBlocks)
            rec.WarnZeroBlockWriters(pregapWriter);
        // The whole disc is started with one data form, taken from the first track.
        const WORD dataForm = first->bDataMode == 2 ? 2 : 1;
        const WORD writeMode = simulate ? CDR_OPEN_TEST_WRITE : CDR_OPEN_WRITE;
        const DWORD total = s->dwDiscBlocks;
        m_progress.UpdateProgress(0, total, simulate);
        src.Prepare();
        // Set before the round, so that the clean-up finishes the writers even when only some of
        // them started.
        started = true;
        CheckRound(rec, rec.PostedRound(false, true, nullptr, [&](WRITER_INFO& w) {
            const bool sony = !HostSendsPregaps(w.nDriverType);
            w.bDaoWrite = 0;
            return CRecorder::DrvDiscAtOnceStart(w, writeMode, dataForm, static_cast<BYTE>(speed), s->bKind,
                                                 sony ? sonyCue.data() : yamahaCue.data(),
                                                 sony ? sonyLength : yamahaLength, 1, &CRecorder::OnSrbComplete);
        }));
        auto writeZeros = [&](DWORD count, WORD size) {
            // Writers that take the Sony sheet are sent no zero blocks, so without a writer of the
            // other kind there is nothing to do.
            if (!zeros || count == 0)
                return;
            CheckRound(rec, rec.WriteZeroBlocks(static_cast<WORD>(count), size, buffer, bufferLength, 0, pregapWriter));
        };
        // Blocks from the source, in pieces, to every writer.
        DWORD donePass = 0;
        auto copy = [&](DWORD from, DWORD count, WORD size, bool audio, bool counted, DWORD trackLength) {
            // As in TrackAtOnce, the buffer must hold at least one block of 2352 bytes or of the
            // track's size if that is larger.
            const WORD per = static_cast<WORD>(bufferLength / std::max<WORD>(size, 2352));
            DWORD piece = 0;
            for (DWORD done = 0; done < count; ++piece) {
                const WORD n = static_cast<WORD>(std::min<DWORD>(per, count - done));
                src.Read(buffer, from + done, n, size, audio);
                // All writers get the same bytes here; there is no conversion for each family as
                // in TrackAtOnce.
                CheckRound(rec, rec.DiscAtOnceWriteAll(buffer, n, size, nullptr));
                done += n;
                // Gap blocks count towards the pass's total, although only the track's own blocks
                // update the display.
                donePass += n;
                if (counted)
                    ShowPieceProgress(piece, done, trackLength, donePass, total, simulate, speed, done >= count);
            }
        };
        EachTrack(s, src.FromCD(), m_progress, [&](const READER_TRACK_ENTRY& t, const READER_TRACK_ENTRY* prev) {
            const WORD size = t.wSectorSize;
            if (!prev) {
                writeZeros(t.dwPregap, size);
            } else if (prev->dwGapTaken) {
                // The gap is read with the earlier track's block size and type, since its blocks
                // belong to that track. A track starting at 0 and cut from 1000 to 850 has its gap
                // read from 850. In an image this also leaves the file at the next track's first
                // block.
                src.SetBlockSize(prev->wSectorSize);
                copy(prev->dwStart + prev->dwLength, prev->dwGapTaken, prev->wSectorSize, !IsData(*prev), false, 0);
            } else {
                writeZeros(t.dwPregap, size);
            }
            src.SetBlockSize(size);
            copy(t.dwStart, t.dwLength, size, !IsData(t), true, t.dwLength);
        });
        // Cleared first, so that the clean-up does not finish the writers again.
        started = false;
        rec.DiscAtOnceFinishAll(1, nullptr);
        if (rec.AllFailed())
            End(COPY_WRITE_FAILED);
        m_progress.UpdateProgress(total, total, simulate);
    };
    auto cleanup = [&] {
        if (started)
            rec.DiscAtOnceFinishAll(1, nullptr);
        if (reserved)
            rec.ReleaseAll(0, 0);
        rec.EjectAll();
        src.Finish();
    };
    return RunPass(body, cleanup);
}

int CCopyEngine::Choose(Source& src, READER_DISC_INFO* s, int speed, int simulate, int finalize, void* buffer,
                        DWORD bufferLength, int writeMethod)
{
    m_progress.SetupInfo(s, speed, simulate);
    if (writeMethod == COPY_DISC_AT_ONCE) {
        // The first writer alone decides the method; DiscAtOnce then checks the rest of the set.
        // An empty set counts as DRIVER_NONE.
        const int first = m_writers.GetCount() > 0 ? m_writers.Writer(0).nDriverType : DRIVER_NONE;
        // The range test relies on the numeric order of the driver constants, so a new type placed
        // between the two would be taken as fit for disc at once.
        if (first >= DRIVER_SONY_CDU920S && first <= DRIVER_YAMAHA_CDR102)
            return DiscAtOnce(src, s, speed, simulate, buffer, bufferLength);
        // For other writer types a disc-at-once request falls back to track at once, but only when
        // the tracks after the first are all audio.
        if (!AllLaterTracksAudio(s))
            return COPY_DAO_NOT_POSSIBLE;
    }
    return TrackAtOnce(src, s, speed, simulate, finalize, buffer, bufferLength);
}

int CCopyEngine::CopyFromCD(READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
                            DWORD bufferLength, int writeMethod)
{
    // The subcode mode is copied into the source here, so it has to be set before the copy is
    // started.
    CDSource src(m_reader, m_bSubcodeMode);
    return Choose(src, source, speed, simulate, finalize, buffer, bufferLength, writeMethod);
}

int CCopyEngine::CopyFromImage(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate, int finalize,
                               void* buffer, DWORD bufferLength, int writeMethod)
{
    // The source only refers to the caller's image, which must stay open until the pass returns.
    ImageSource src(*image);
    return Choose(src, source, speed, simulate, finalize, buffer, bufferLength, writeMethod);
}

int CCopyEngine::CopyCDDiscAtOnce(READER_DISC_INFO* source, int speed, int simulate, int, void* buffer,
                                  DWORD bufferLength)
{
    // This goes straight to the pass: neither the check of the first writer's type nor the
    // progress window's SetupInfo call in Choose takes place. The unnamed finalize argument has no
    // effect.
    CDSource src(m_reader, m_bSubcodeMode);
    return DiscAtOnce(src, source, speed, simulate, buffer, bufferLength);
}

int CCopyEngine::CopyImageDiscAtOnce(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate, int,
                                     void* buffer, DWORD bufferLength)
{
    ImageSource src(*image);
    return DiscAtOnce(src, source, speed, simulate, buffer, bufferLength);
}

int CCopyEngine::CopyCDTrackAtOnce(READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
                                   DWORD bufferLength)
{
    CDSource src(m_reader, m_bSubcodeMode);
    return TrackAtOnce(src, source, speed, simulate, finalize, buffer, bufferLength);
}

int CCopyEngine::CopyImageTrackAtOnce(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate,
                                      int finalize, void* buffer, DWORD bufferLength)
{
    ImageSource src(*image);
    // Block sizes are used as the record gives them, even in subcode mode, so they must match what
    // the image stores.
    return TrackAtOnce(src, source, speed, simulate, finalize, buffer, bufferLength);
}
