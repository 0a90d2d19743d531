/*
 * Finds the drives that can serve as a copy source, keeps one as the current source and sends it
 * the reads, seeks, block size changes and locks of a copy. SelectSource comes first: it rescans,
 * copies the matching entry into m_source and sets its quirks, and the later commands take the
 * address and the way of reading audio from there. The drive commands answer 1 for success; a
 * failed read passes through ReadFailed, which reports it or lets it count as read.
 */
#include "copy/sourcereader.h"

#include "copy/inquiry.h"
#include "drives/scsi/scavorn.h"
#include "platform/classlib/gui/gui.h"
#include "platform/win32/scsienum.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <strings.h>

IMPLEMENT_DYNCREATE(CReader, CObject)

namespace {

// The Scanning CD dialog of the table-of-contents read under way (one at a time).
CScanProgress* g_scanDialog = nullptr;

bool Begins(const char* field, const char* name)
{
    return strncasecmp(field, name, std::strlen(name)) == 0;
}

} // namespace

// An odd last byte stays in place: 12 34 56 becomes 34 12 56.
void SwapAudioBytes(void* buffer, DWORD bytes)
{
    auto* p = static_cast<BYTE*>(buffer);
    for (DWORD i = 0; i + 1 < bytes; i += 2)
        std::swap(p[i], p[i + 1]);
}

CReader::CReader()
    : m_bReady(0), m_source{}, m_readers(10), m_disc{}, m_bBlockSizeSaved(0), m_bIgnoreMediumErrors(0),
      m_wSavedBlockSize(2048)
{
}

CReader::~CReader()
{
    FreeSources();
}

// The list owns its entries, so pointers taken from it die with the next scan that refills it.
// Without force a filled list is returned as it is; an empty one is scanned again.
CPtrList* CReader::ScanSources(int force)
{
    CWaitCursor wait;
    const DWORD support = SCSIMgr_GetASPI32SupportInfo();
    if (((support >> 8) & 0xFF) != SS_COMP)
        return nullptr;
    if (!force && !m_readers.IsEmpty())
        return &m_readers;
    FreeSources();
    bool outOfMemory = false;
    InquireTargets([&](BYTE ha, BYTE target, const BYTE* inq) {
        // The low five bits of byte 0 are the device type and the low three of byte 2 the
        // standard's version; a device giving version 0 is passed over.
        const BYTE type = inq[0] & 0x1F;
        if ((inq[2] & 0x07) == 0 || (type != DTYPE_WORM && type != DTYPE_CDROM))
            return true;
        auto* s = new (std::nothrow) SOURCE_INFO{};
        if (!s) {
            outOfMemory = true;
            return false;
        }
        s->bAdapter = ha;
        s->bTarget = target;
        s->bLun = 0;
        CopyInquiryField(s->szVendor, sizeof s->szVendor, inq + 8, 8);
        CopyInquiryField(s->szProduct, sizeof s->szProduct, inq + 16, 16);
        CopyInquiryField(s->szRevision, sizeof s->szRevision, inq + 32, 4);
        // The last field ends at byte 44 (36 + 8), exactly what InquireTargets asks for; reading
        // further would need a larger request there.
        CopyInquiryField(s->szVendorSpecific, sizeof s->szVendorSpecific, inq + 36, 8);
        s->bUseCDDA = 1;
        m_readers.AddTail(s);
        return true;
    });
    if (outOfMemory) {
        AfxMessageBox("Out of memory.", MB_OK | MB_ICONHAND);
        return nullptr;
    }
    return &m_readers;
}

void CReader::FreeSources()
{
    for (POSITION p = m_readers.GetHeadPosition(); p;)
        delete static_cast<SOURCE_INFO*>(m_readers.GetNext(p));
    m_readers.RemoveAll();
}

int CReader::SelectSource(BYTE adapter, BYTE target, BYTE lun)
{
    m_bReady = 0;
    ScanSources(1);
    for (POSITION p = m_readers.GetHeadPosition(); p;) {
        auto* s = static_cast<SOURCE_INFO*>(m_readers.GetNext(p));
        if (s->bAdapter == adapter && s->bTarget == target && s->bLun == lun) {
            // A copy, so the source outlives its entry when a later scan frees the list.
            m_source = *s;
            SetSourceQuirks();
            m_bReady = 1;
            break;
        }
    }
    return m_bReady;
}

// Two flags steer ReadAudio: bUseCDDA picks the command and bSwapAudio the byte exchange. The
// first group of models is read with the ordinary read command and swapped, the second with the
// CD-DA command and swapped; others keep the defaults.
DWORD CReader::SetSourceQuirks()
{
    SOURCE_INFO& s = m_source;
    s.bUseCDDA = 1;
    s.bSwapAudio = 0;
    s.nDriveClass = 1;
    const bool ims = (Begins(s.szVendor, "IMS") || Begins(s.szVendor, "PHILIPS")) &&
                     (Begins(s.szProduct, "CDD521") || Begins(s.szProduct, "CDD522") || Begins(s.szProduct, "CDD2000"));
    const bool hp = Begins(s.szVendor, "HP") && Begins(s.szProduct, "C4324/C4325");
    if (ims || hp) {
        s.bUseCDDA = 0;
        s.bSwapAudio = 1;
    }
    if ((Begins(s.szVendor, "RICOH") && Begins(s.szProduct, "RO-1420C")) ||
        (Begins(s.szVendor, "ACER") && Begins(s.szProduct, "CR-1420C"))) {
        s.bUseCDDA = 1;
        s.bSwapAudio = 1;
    }
    SRB_ExecSCSICmd srb{};
    const DWORD cls = QLX_GetCDDriveType(&srb, s.bAdapter, s.bTarget, s.bLun, 0);
    s.nDriveClass = static_cast<int>(cls & 0xFFFF);
    return cls;
}

int CReader::IsSourceReady()
{
    SRB_ExecSCSICmd srb{};
    const DWORD cls = QLX_GetCDDriveType(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, 0);
    return QLX_TestUnitReady(static_cast<BYTE>(cls & 0xFFFF), &srb, m_source.bAdapter, m_source.bTarget,
                             m_source.bLun, nullptr) == 1
               ? 1
               : 0;
}

// Static because the library takes a plain function, hence the dialog is reached through
// g_scanDialog. A call with 0 sets the range, later ones the position.
int CReader::OnScanProgress(int current, int total)
{
    if (!g_scanDialog)
        return 0;
    if (current == 0)
        g_scanDialog->SetRange(0, total);
    else
        g_scanDialog->SetPos(current);
    return g_scanDialog->Cancelled();
}

DWORD CReader::ReadDiscInfo(READER_DISC_INFO* out, int showDialog)
{
    if (!m_bReady) {
        AfxMessageBox("There is no CD drive found.", MB_OK);
        return COPY_SET_NOT_READY;
    }
    std::unique_ptr<CScanProgress> dialog;
    // While a dialog is up, a nested read gets neither a dialog nor a progress routine, and so
    // does not clear the outer one's pointer below.
    if (showDialog && m_makeScanDialog && !g_scanDialog) {
        dialog = m_makeScanDialog();
        g_scanDialog = dialog.get();
    }
    SRB_ExecSCSICmd srb{};
    const DWORD st = QLX_GetDiscSessionTrackInfo(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, out, 1,
                                                 dialog ? &CReader::OnScanProgress : nullptr,
                                                 dialog ? dialog->Window() : nullptr);
    // Cleared before the dialog is destroyed, so OnScanProgress cannot reach a dead object.
    if (dialog)
        g_scanDialog = nullptr;
    dialog.reset();
    if (st != 1)
        ReportSourceStatus(&srb);
    return st;
}

DWORD CReader::SetBlockSize(WORD size)
{
    // Sizes above a raw sector's 2352 bytes are cut to it: 2448 goes out as 2352.
    SRB_ExecSCSICmd srb{};
    return QLX_ModeSelectBlockSize(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun,
                                   std::min<WORD>(size, 2352));
}

DWORD CReader::SaveBlockSize()
{
    SRB_ExecSCSICmd srb{};
    m_bBlockSizeSaved = 1;
    return QLX_ModeSenseBlockSize(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, &m_wSavedBlockSize);
}

// Without a preceding SaveBlockSize nothing is sent and 1 comes back, so a second reset in a row
// does nothing.
DWORD CReader::ResetBlockSize()
{
    if (!m_bBlockSizeSaved)
        return 1;
    m_bBlockSizeSaved = 0;
    m_wSavedBlockSize = 2048;
    SRB_ExecSCSICmd srb{};
    return QLX_ModeSelectBlockSize(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, 2048);
}

DWORD CReader::SeekBlock(DWORD lba)
{
    SRB_ExecSCSICmd srb{};
    return QLX_Seek(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, lba, nullptr);
}

DWORD CReader::ReadFailed(DWORD status, const SRB_ExecSCSICmd& srb)
{
    // A medium error and nothing else counts as read when the user chose to go on past them.
    if (m_bIgnoreMediumErrors && srb.SenseArea[2] == 3)
        return 1;
    ReportSourceStatus(&srb);
    return status;
}

DWORD CReader::ReadData(void* buffer, DWORD lba, WORD blocks, WORD blockSize)
{
    SRB_ExecSCSICmd srb{};
    const DWORD st = QLX_Read(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, buffer, lba, blocks, blockSize,
                              nullptr);
    return st == 1 ? st : ReadFailed(st, srb);
}

DWORD CReader::ReadAudio(void* buffer, DWORD lba, WORD blocks, WORD blockSize, BYTE subcode)
{
    SRB_ExecSCSICmd srb{};
    DWORD st;
    // The subcode argument reaches the drive only through the CD-DA command; the ordinary read
    // takes none.
    if (m_source.bUseCDDA)
        st = QLX_ReadCDDA(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, buffer, lba, blocks, blockSize,
                          subcode, nullptr, static_cast<BYTE>(m_source.nDriveClass));
    else
        st = QLX_Read(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, buffer, lba, blocks, blockSize, nullptr);
    if (st != 1)
        return ReadFailed(st, srb);
    // The cast keeps the product in 32 unsigned bits: 28 blocks of 2352 bytes are 65856, too many
    // for a WORD.
    if (m_source.bSwapAudio)
        SwapAudioBytes(buffer, static_cast<DWORD>(blocks) * blockSize);
    return st;
}

DWORD CReader::LockSource()
{
    SRB_ExecSCSICmd srb{};
    return QLX_LockUnit(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, nullptr);
}

DWORD CReader::UnlockSource()
{
    SRB_ExecSCSICmd srb{};
    return QLX_UnlockUnit(&srb, m_source.bAdapter, m_source.bTarget, m_source.bLun, nullptr);
}

// 0 also comes back when no matching entry holds a setting, so it does not prove that the setting
// is off.
int CReader::GetSourceAutoInsert()
{
    for (const auto& e : VxScsiEnumList())
        if (e.manufacturer == m_source.szVendor && e.productId == m_source.szProduct && e.target == m_source.bTarget &&
            e.lun == m_source.bLun && e.autoInsertNotification)
            return *e.autoInsertNotification;
    return 0;
}

// Each match is changed in a copy and handed back whole. The status is that of the last match, or
// success when nothing matched.
DWORD CReader::SetSourceAutoInsert(BYTE value)
{
    DWORD st = ERROR_SUCCESS;
    for (auto e : VxScsiEnumList()) {
        if (e.manufacturer == m_source.szVendor && e.productId == m_source.szProduct && e.target == m_source.bTarget &&
            e.lun == m_source.bLun) {
            e.autoInsertNotification = value;
            st = static_cast<DWORD>(VxScsiEnumAddDevice(e));
        }
    }
    return st;
}
