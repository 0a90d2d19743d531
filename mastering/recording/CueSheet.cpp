// The disc-at-once cue sheet: every track's pre-gap and start, the lead-in and the lead-out, in
// the layout of the Sony or of the Yamaha family. The drivers send it to the drive unchanged.
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/Recorder.h"

#include <cstring>

namespace {

constexpr DWORD kFramesPerMinute = 4500;
constexpr DWORD kFramesPerSecond = 75;

// Packs 0 to 99 as two decimal digits, one in each nibble: 74 becomes 0x74.
BYTE Bcd(DWORD v)
{
    return static_cast<BYTE>(((v / 10) << 4) | (v % 10));
}

class CCueWriter {
public:
    explicit CCueWriter(BYTE* p) : m_p(p) {}
    // Turns an absolute block address into BCD minute, second and frame: 12345 is 2 minutes
    // (9000), 44 seconds (3300) and 45 frames, written as 0x02 0x44 0x45.
    void Entry(BYTE ctlAdr, BYTE tno, BYTE index, BYTE form, BYTE b4, DWORD frames)
    {
        Raw(ctlAdr, tno, index, form, b4, Bcd(frames / kFramesPerMinute),
            Bcd((frames % kFramesPerMinute) / kFramesPerSecond), Bcd(frames % kFramesPerSecond));
    }
    void Raw(BYTE b0, BYTE b1, BYTE b2, BYTE b3, BYTE b4, BYTE b5, BYTE b6, BYTE b7)
    {
        const BYTE e[8] = {b0, b1, b2, b3, b4, b5, b6, b7};
        std::memcpy(m_p, e, 8);
        m_p += 8;
    }
    // Reads byte 3 of the entry just written, so at least one entry must come first.
    BYTE LastForm() const { return m_p[-8 + 3]; }

private:
    BYTE* m_p;
};

} // namespace

// A track takes two 8-byte entries, and the lead-in and lead-out share the last 16 bytes: one data
// and three audio tracks give 5 * 16 = 80. CCueWriter relies on the buffer being large enough.
WORD CueSheetBytes(const CVEXMARADoc* pDoc)
{
    return static_cast<WORD>((pDoc->m_nDataTrackCount + pDoc->m_TrackList.GetCount() + 1) * 16);
}

BOOL BuildCueSheet(CVEXMARADoc* pDoc, BYTE* pSheet, WORD* pLength, int nDriverType)
{
    (void)pLength;
    const DRIVER_FAMILY family = GetDriverFamily(nDriverType);
    if (family != FAMILY_SONY && family != FAMILY_YAMAHA) {
        AfxMessageBox("DAO not supported in the selected CD-R drive", MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    const BOOL sony = family == FAMILY_SONY;
    const BOOL xa = pDoc->m_nSectorMode == SECTORS_XA;
    const BOOL data = pDoc->m_nDataTrackCount != 0;
    const BOOL dataKind = pDoc->m_nCDType == CDTYPE_DATA || pDoc->m_nCDType == CDTYPE_DATA_IMAGE ||
                          pDoc->m_nCDType == CDTYPE_MIXED || pDoc->m_nCDType == CDTYPE_MIXED_IMAGE;
    CCueWriter cue(pSheet);

    const BYTE leadCtl = data ? 0x41 : 0x01;
    if (sony)
        cue.Raw(leadCtl, 0x00, 0x00, 0x00, 0x00, 0x00, dataKind && xa ? 0x20 : 0x00, 0x00);
    else
        cue.Raw(leadCtl, 0x00, 0x00, data ? (xa ? 0x05 : 0x02) : 0x00, 0x00, 0x00, 0x00, 0x00);

    // counter holds the last track number used, and a the block address of the next entry.
    DWORD counter = 0;
    DWORD a = 0;
    if (data) {
        if (sony) {
            cue.Raw(0x41, 0x01, 0x00, xa ? 0x20 : 0x10, 0x00, 0x00, 0x00, 0x00);
            cue.Raw(0x41, 0x01, 0x01, xa ? 0x25 : 0x11, 0x00, 0x00, 0x02, 0x00);
        } else {
            const BYTE form = xa ? 0x05 : 0x02, second = xa ? 0x07 : 0x03;
            cue.Raw(0x41, 0x01, 0x00, form, second, 0x00, 0x00, 0x00);
            cue.Raw(0x41, 0x01, 0x01, form, second, 0x00, 0x02, 0x00);
        }
        // Audio numbering goes on after the data tracks, and the first audio pre-gap starts where
        // the data ends.
        counter = pDoc->m_nDataTrackCount;
        a = pDoc->m_nDataTrackBlocks + kPregapBlocks;
    }
    BOOL audio = FALSE;
    POSITION pos = pDoc->m_TrackList.GetHeadPosition();
    while (pos) {
        CTrackNode* t = pDoc->m_TrackList.GetNextTrack(pos);
        if (!t)
            break;
        audio = TRUE;
        ++counter;
        const BYTE ctl = static_cast<BYTE>(t->m_nControl | 0x01);
        // Index 0 marks the pre-gap and index 1 the track's start, kPregapBlocks later. m_dwLength
        // is added after that, so it must not include the pre-gap.
        cue.Entry(ctl, Bcd(counter), 0x00, 0x00, 0x00, a);
        a += kPregapBlocks;
        cue.Entry(ctl, Bcd(counter), 0x01, sony ? 0x01 : 0x00, 0x00, a);
        a += t->m_dwLength;
    }
    // Taken before the lead-out is written, because LastForm would then return the lead-out's own
    // form.
    const BYTE leadOutForm = sony ? 0x00 : cue.LastForm();
    cue.Entry(audio ? 0x01 : 0x41, 0xAA, 0x01, leadOutForm, 0x00, a);
    return TRUE;
}
