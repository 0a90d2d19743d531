// Reading the SCSI buses: one record per host adapter with the INQUIRY data of targets 0 to 6,
// the texts of the manager's statuses, and the report lines the view draws.
#pragma once

#include "platform/aspi/wnaspi32.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/cstring.h"

#include <cstddef>
#include <vector>

struct SCAN_TARGET_INFO {
    DWORD bPresent;           // 1 when the INQUIRY completed without error
    BYTE nAdapter;
    BYTE nTarget;
    BYTE nLun;
    char szVendor[8 + 1];          // INQUIRY bytes 8-15
    char szProduct[16 + 1];        // bytes 16-31
    char szRevision[4 + 1];        // bytes 32-35
    char szVendorSpecific[8 + 1];  // bytes 36-43, shown as "Date"
};

#define SCAN_TARGETS 7        // targets 0 to 6 are read; entry 7 stays unused

struct SCAN_ADAPTER_INFO {
    BYTE nAdapter;
    BYTE nScsiId;
    BYTE ManagerId[16];       // not terminated
    BYTE Identifier[16];      // not terminated
    SCAN_TARGET_INFO Targets[8];
};

// The execute request the scan sends: the manager's block with a longer sense area.
#define SCAN_SENSE_AREA 28
#define SCAN_SENSE_LEN 26

#pragma pack(push, 1)
struct SCAN_SRB {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    WORD SRB_Rsvd1;
    DWORD SRB_BufLen;
    BYTE* SRB_BufPointer;
    BYTE SRB_SenseLen;
    BYTE SRB_CDBLen;
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    void* SRB_PostProc;
    BYTE SRB_Rsvd2[20];
    BYTE CDBByte[16];
    BYTE SenseArea[SCAN_SENSE_AREA];
};
#pragma pack(pop)

static_assert(offsetof(SCAN_SRB, SRB_BufPointer) == offsetof(SRB_ExecSCSICmd, SRB_BufPointer));
static_assert(offsetof(SCAN_SRB, SRB_PostProc) == offsetof(SRB_ExecSCSICmd, SRB_PostProc));
static_assert(offsetof(SCAN_SRB, CDBByte) == offsetof(SRB_ExecSCSICmd, CDBByte));
static_assert(offsetof(SCAN_SRB, SenseArea) == offsetof(SRB_ExecSCSICmd, SenseArea));

#define SCAN_INQUIRY_LENGTH 44

// Milliseconds of the tick clock an INQUIRY may take before it is aborted, and how long the
// aborted request then gets to reach its final status.
#define SCAN_INQUIRY_TIMEOUT 5000
#define SCAN_ABORT_WAIT 2000

// The program's one execute request and its data buffer. A request that could not be ended
// keeps both: the manager may still write into them.
extern SCAN_SRB g_ScanSrb;
extern BYTE g_ScanBuffer[SCAN_INQUIRY_LENGTH];

// One INQUIRY; returns the request's final status. A request still pending after the time-out
// is aborted; SS_ABORT_FAIL comes back when it did not end even then, and the block is left
// alone by every later call until the manager has finished with it.
BYTE ScanInquiry(BYTE nAdapter, BYTE nTarget, BYTE nLun, SCAN_SRB* pSrb, BYTE* pBuffer, DWORD nLength);
// TRUE while a request block is held by a request that never ended.
BOOL ScanRequestOutstanding(const SCAN_SRB* pSrb);

enum ScanResult {
    scanDone,            // every adapter read
    scanManagerFailed,   // the manager's status was not SS_COMP; the list was not touched
    scanAdapterFailed,   // a host adapter inquiry failed; the adapters before it are listed
    scanRequestStuck,    // an INQUIRY could not be ended; the adapters before it are listed
    scanOutOfMemory,     // the adapters before it are listed
};

struct SCAN_OUTCOME {
    ScanResult nResult;
    BYTE nStatus;        // the ASPI status that ended the scan
};

// Reads every bus into the list of SCAN_ADAPTER_INFO records (emptied first, unless the
// manager fails).
SCAN_OUTCOME ReadScsiBuses(CPtrList& adapters);
// Frees every record and empties the list.
void FreeAdapterList(CPtrList& adapters);

// The message for an ASPI status; empty for SS_PENDING and SS_COMP. *pnHelpId gets the string
// that gave it.
CString AspiErrorText(BYTE status, UINT* pnHelpId = nullptr);

// The report, line by line, as the view draws it.
std::vector<CString> ReportLines(const CPtrList& adapters);
