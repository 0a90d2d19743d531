/*
 * Scans the SCSI host adapters through ASPI and turns the results into status texts and report
 * lines. ReadScsiBuses gets the adapter count, empties the caller's list and sends an INQUIRY to
 * each target through ScanInquiry, which polls the status byte and aborts a request that overruns
 * its time. These requests share one block and one buffer, so a block the manager has not let go
 * is remembered in g_pOutstanding and not rewritten until it ends. A record joins the list only
 * once its targets are read, so a scan that stops early keeps just the finished adapters.
 */
#include "busscan/scanner.h"

#include "busscan/resource.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstring>
#include <new>

SCAN_SRB g_ScanSrb;
BYTE g_ScanBuffer[SCAN_INQUIRY_LENGTH];

namespace {

// The block of a request that did not end even after its abort.
const SCAN_SRB* g_pOutstanding = nullptr;

// Spins on the status byte, which the manager writes from its own thread, for at most
// nTimeout ms of the tick clock.
BYTE WaitFinal(const SCAN_SRB* pSrb, DWORD nTimeout)
{
    DWORD start = GetTickCount();
    for (;;) {
        // The status is read before the clock, so a request that has already ended is reported
        // even with a time-out of 0.
        BYTE st = AspiGetStatus(pSrb);
        if (st != SS_PENDING)
            return st;
        // Unsigned subtraction survives the wrap of the tick count: from 0xFFFFFF00 to 0x100 it
        // gives 0x200, or 512 ms.
        if (GetTickCount() - start >= nTimeout)
            return SS_PENDING;
    }
}

// Asks the manager to abort the request and waits, bounded, for its final status.
BYTE AbortAndWait(SCAN_SRB* pSrb)
{
    SRB_Abort abort;
    std::memset(&abort, 0, sizeof abort);
    abort.SRB_Cmd = SC_ABORT_SRB;
    abort.SRB_HaId = pSrb->SRB_HaId;
    abort.SRB_ToAbort = pSrb;
    SendASPI32Command(&abort);
    // The result is the status of the aborted request, not that of the abort: only the former
    // tells whether the block is free.
    return WaitFinal(pSrb, SCAN_ABORT_WAIT);
}

// dst needs n + 1 bytes. Padding blanks are kept, so a vendor field stays eight characters wide.
void CopyText(char* dst, const BYTE* src, size_t n)
{
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

} // namespace

BOOL ScanRequestOutstanding(const SCAN_SRB* pSrb)
{
    if (pSrb != g_pOutstanding)
        return FALSE;
    // The request may have ended late, after the scan gave up on it. Asking is what notices this
    // and releases the block.
    if (AspiGetStatus(pSrb) != SS_PENDING) {
        g_pOutstanding = nullptr;
        return FALSE;
    }
    return TRUE;
}

BYTE ScanInquiry(BYTE nAdapter, BYTE nTarget, BYTE nLun, SCAN_SRB* pSrb, BYTE* pBuffer, DWORD nLength)
{
    if (ScanRequestOutstanding(pSrb)) {
        // The manager still holds the block from an earlier request: it must end before the
        // block or its buffer is written again.
        if (AbortAndWait(pSrb) == SS_PENDING)
            return SS_ABORT_FAIL;
        g_pOutstanding = nullptr;
    }

    // Zeroing also puts the status byte at SS_PENDING, which is 0, so an old final status cannot
    // end the wait early.
    std::memset(pSrb, 0, sizeof *pSrb);
    // A device that sends fewer bytes must not show what an earlier target left in the buffer.
    std::memset(pBuffer, 0, nLength);
    pSrb->SRB_Cmd = SC_EXEC_SCSI_CMD;
    pSrb->SRB_HaId = nAdapter;
    // With no flags and no post routine, completion shows only in the status byte that WaitFinal
    // polls.
    pSrb->SRB_Flags = 0;
    pSrb->SRB_Target = nTarget;
    pSrb->SRB_Lun = nLun;
    pSrb->SRB_BufLen = nLength;
    pSrb->SRB_BufPointer = pBuffer;
    pSrb->SRB_SenseLen = SCAN_SENSE_LEN;
    pSrb->SRB_CDBLen = 6;
    pSrb->SRB_PostProc = nullptr;
    pSrb->CDBByte[0] = 0x12;
    // The unit number goes in the top three bits: LUN 2 gives 0x40.
    pSrb->CDBByte[1] = static_cast<BYTE>(nLun << 5);
    pSrb->CDBByte[2] = 0;
    pSrb->CDBByte[3] = 0;
    // The allocation length is a single byte. Without the limit a length of 300 would be cut to
    // 44; with it the device is asked for 255.
    pSrb->CDBByte[4] = static_cast<BYTE>(std::min<DWORD>(nLength, 0xFF));
    pSrb->CDBByte[5] = 0;

    SendASPI32Command(pSrb);
    BYTE st = WaitFinal(pSrb, SCAN_INQUIRY_TIMEOUT);
    if (st != SS_PENDING)
        return st;

    // The request can still complete by itself while the abort is under way, so this may return
    // SS_COMP with valid data.
    st = AbortAndWait(pSrb);
    if (st != SS_PENDING)
        return st;
    g_pOutstanding = pSrb;
    return SS_ABORT_FAIL;
}

void FreeAdapterList(CPtrList& adapters)
{
    POSITION pos = adapters.GetHeadPosition();
    // GetNext moves pos on before the record is deleted. The cast is needed because the list holds
    // untyped pointers.
    while (pos)
        delete static_cast<SCAN_ADAPTER_INFO*>(adapters.GetNext(pos));
    adapters.RemoveAll();
}

SCAN_OUTCOME ReadScsiBuses(CPtrList& adapters)
{
    // The low byte is the adapter count and the next one the status: 0x0102 means SS_COMP with two
    // adapters.
    DWORD info = GetASPI32SupportInfo();
    BYTE status = static_cast<BYTE>(info >> 8);
    if (status != SS_COMP)
        return {scanManagerFailed, status};
    int nAdapters = static_cast<BYTE>(info);

    FreeAdapterList(adapters);

    // An empty target draws on it too: if target 0 of the first adapter is empty, it gets four
    // INQUIRYs and every later target one.
    int nRetries = 3;   // for the whole scan, not per target
    for (int ha = 0; ha < nAdapters; ++ha) {
        // The parentheses zero the record, so absent targets have empty texts and the unused
        // eighth entry is defined.
        auto* pInfo = new (std::nothrow) SCAN_ADAPTER_INFO();
        if (!pInfo)
            return {scanOutOfMemory, SS_COMP};

        SRB_HAInquiry inq;
        std::memset(&inq, 0, sizeof inq);
        inq.SRB_Cmd = SC_HA_INQUIRY;
        inq.SRB_HaId = static_cast<BYTE>(ha);
        SendASPI32Command(&inq);
        BYTE haStatus = AspiGetStatus(&inq);
        if (haStatus != SS_COMP) {
            // The record is not in the list yet, so each early return from here on must delete it.
            delete pInfo;
            return {scanAdapterFailed, haStatus};
        }
        pInfo->nAdapter = static_cast<BYTE>(ha);
        pInfo->nScsiId = inq.HA_SCSI_ID;
        std::memcpy(pInfo->ManagerId, inq.HA_ManagerId, sizeof pInfo->ManagerId);
        std::memcpy(pInfo->Identifier, inq.HA_Identifier, sizeof pInfo->Identifier);

        for (int target = 0; target < SCAN_TARGETS; ++target) {
            BYTE st = ScanInquiry(static_cast<BYTE>(ha), static_cast<BYTE>(target), 0, &g_ScanSrb, g_ScanBuffer,
                                  sizeof g_ScanBuffer);
            // A stuck request is not retried, as the block cannot be filled again while the
            // manager holds it.
            while (st != SS_COMP && nRetries > 0 && !ScanRequestOutstanding(&g_ScanSrb)) {
                --nRetries;
                st = ScanInquiry(static_cast<BYTE>(ha), static_cast<BYTE>(target), 0, &g_ScanSrb, g_ScanBuffer,
                                 sizeof g_ScanBuffer);
            }
            if (ScanRequestOutstanding(&g_ScanSrb)) {
                delete pInfo;
                return {scanRequestStuck, SS_ABORT_FAIL};
            }

            SCAN_TARGET_INFO& t = pInfo->Targets[target];
            t.bPresent = 0;
            if (AspiGetStatus(&g_ScanSrb) == SS_COMP) {
                t.bPresent = 1;
                t.nAdapter = static_cast<BYTE>(ha);
                t.nTarget = static_cast<BYTE>(target);
                t.nLun = 0;
                // The fields follow one another from byte 8, and the last ends at 36 + 8 = 44,
                // exactly the buffer's length.
                CopyText(t.szVendor, g_ScanBuffer + 8, 8);
                CopyText(t.szProduct, g_ScanBuffer + 16, 16);
                CopyText(t.szRevision, g_ScanBuffer + 32, 4);
                CopyText(t.szVendorSpecific, g_ScanBuffer + 36, 8);
            }
        }
        adapters.AddTail(pInfo);
    }
    return {scanDone, SS_COMP};
}

CString AspiErrorText(BYTE status, UINT* pnHelpId)
{
    UINT nID = 0;
    switch (status) {
    case SS_PENDING:
    case SS_COMP:
        if (pnHelpId)
            *pnHelpId = 0;
        return CString();
    case SS_ABORTED: nID = IDS_ASPI_ABORTED; break;
    case SS_ABORT_FAIL: nID = IDS_ASPI_ABORT_FAIL; break;
    case SS_ERR: nID = IDS_ASPI_ERR; break;
    case SS_INVALID_CMD: nID = IDS_ASPI_INVALID_CMD; break;
    case SS_INVALID_HA: nID = IDS_ASPI_INVALID_HA; break;
    case SS_NO_DEVICE: nID = IDS_ASPI_NO_DEVICE; break;
    case SS_INVALID_SRB: nID = IDS_ASPI_INVALID_SRB; break;
    case SS_FAILED_INIT: nID = IDS_ASPI_FAILED_INIT; break;
    case SS_ASPI_IS_BUSY: nID = IDS_ASPI_BUSY; break;
    case SS_BUFFER_TO_BIG: nID = IDS_ASPI_BUFFER_TOO_BIG; break;
    default: nID = IDS_ASPI_UNKNOWN; break;
    }
    CString text;
    text.LoadString(nID);
    // Only the unknown text gets the value appended: status 0xE8 adds " E8 (Hex)".
    if (nID == IDS_ASPI_UNKNOWN) {
        CString value;
        value.Format(" %02X (Hex)", static_cast<unsigned>(status));
        text += value;
    }
    if (pnHelpId)
        *pnHelpId = nID;
    return text;
}

std::vector<CString> ReportLines(const CPtrList& adapters)
{
    std::vector<CString> lines;
    int nPosition = 0;
    CString line;
    for (POSITION pos = adapters.GetHeadPosition(); pos; ++nPosition) {
        const auto* pInfo = static_cast<const SCAN_ADAPTER_INFO*>(adapters.GetNext(pos));
        line.Format("Adapter #%d", nPosition);
        lines.push_back(line);
        line.Format("Adapter id = %d", pInfo->nScsiId);
        lines.push_back(line);
        // The identifiers fill their 16 bytes without a terminator.
        line.Format("SCSI Manager ID: %.16s", reinterpret_cast<const char*>(pInfo->ManagerId));
        lines.push_back(line);
        line.Format("Host Adapter ID: %.16s", reinterpret_cast<const char*>(pInfo->Identifier));
        lines.push_back(line);
        for (int target = 0; target < SCAN_TARGETS; ++target) {
            const SCAN_TARGET_INFO& t = pInfo->Targets[target];
            if (t.bPresent)
                line.Format("SCSI ID: %d -- Vendor: %s  Product: %s  Version: %s  Date: %s", target, t.szVendor,
                            t.szProduct, t.szRevision, t.szVendorSpecific);
            else
                line.Format("SCSI ID: %d -- no device found", target);
            lines.push_back(line);
        }
        lines.push_back(CString());
    }
    return lines;
}
