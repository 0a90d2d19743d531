// The ASPI for Win32 manager's calls and request blocks, from their published description.
// Field names and order are the published ones. Pointer fields are native (64-bit here), so the
// blocks are larger than 80 bytes and the offsets after the first pointer differ: reach fields by
// name and sizes with sizeof, never by raw offset.
#pragma once

#include "platform/win32/wintypes.h"

#include <atomic>

#ifndef ASPI_EXPORT
#define ASPI_EXPORT __attribute__((visibility("default")))
#endif

// SRB_Cmd
#define SC_HA_INQUIRY 0x00
#define SC_GET_DEV_TYPE 0x01
#define SC_EXEC_SCSI_CMD 0x02
#define SC_ABORT_SRB 0x03
#define SC_RESET_DEV 0x04
#define SC_GET_DISK_INFO 0x06

// SRB_Status
#define SS_PENDING 0x00
#define SS_COMP 0x01
#define SS_ABORTED 0x02
#define SS_ABORT_FAIL 0x03
#define SS_ERR 0x04
#define SS_INVALID_CMD 0x80
#define SS_INVALID_HA 0x81
#define SS_NO_DEVICE 0x82
#define SS_INVALID_SRB 0xE0
#define SS_OLD_MANAGER 0xE1
#define SS_BUFFER_ALIGN 0xE1
#define SS_ILLEGAL_MODE 0xE2
#define SS_NO_ASPI 0xE3
#define SS_FAILED_INIT 0xE4
#define SS_ASPI_IS_BUSY 0xE5
#define SS_BUFFER_TO_BIG 0xE6
#define SS_MISMATCHED_COMPONENTS 0xE7
#define SS_NO_ADAPTERS 0xE8
#define SS_INSUFFICIENT_RESOURCES 0xE9

// SRB_Flags
#define SRB_POSTING 0x01
#define SRB_ENABLE_RESIDUAL_COUNT 0x04
#define SRB_DIR_IN 0x08
#define SRB_DIR_OUT 0x10
#define SRB_EVENT_NOTIFY 0x40
#define SRB_DIR_SCSI 0x00

// SRB_HaStat
#define HASTAT_OK 0x00
#define HASTAT_TIMEOUT 0x09
#define HASTAT_COMMAND_TIMEOUT 0x0B
#define HASTAT_MESSAGE_REJECT 0x0D
#define HASTAT_BUS_RESET 0x0E
#define HASTAT_PARITY_ERROR 0x0F
#define HASTAT_REQUEST_SENSE_FAILED 0x10
#define HASTAT_SEL_TO 0x11
#define HASTAT_DO_DU 0x12
#define HASTAT_BUS_FREE 0x13
#define HASTAT_PHASE_ERR 0x14

// SRB_TargStat
#define STATUS_GOOD 0x00
#define STATUS_CHKCOND 0x02
#define STATUS_BUSY 0x08
#define STATUS_RESCONF 0x18

// Peripheral device types
#define DTYPE_DASD 0x00
#define DTYPE_SEQD 0x01
#define DTYPE_PRNT 0x02
#define DTYPE_PROC 0x03
#define DTYPE_WORM 0x04
#define DTYPE_CDROM 0x05
#define DTYPE_SCAN 0x06
#define DTYPE_OPTI 0x07
#define DTYPE_JUKE 0x08
#define DTYPE_COMM 0x09
#define DTYPE_UNKNOWN 0x1F

#define SENSE_LEN 14

#pragma pack(push, 1)

// The status byte is written by the manager from its own thread while the caller polls it:
// both sides go through AspiGetStatus / AspiSetStatus below, never a plain read or write.
typedef BYTE SRB_STATUS_BYTE;

struct SRB_Header {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
};

struct SRB_HAInquiry {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE HA_Count;
    BYTE HA_SCSI_ID;
    BYTE HA_ManagerId[16];
    BYTE HA_Identifier[16];
    BYTE HA_Unique[16];
    WORD HA_Rsvd1;
};
typedef SRB_HAInquiry* PSRB_HAInquiry;
typedef SRB_HAInquiry* LPSRB_HAInquiry;

struct SRB_GDEVBlock {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    BYTE SRB_DeviceType;
    BYTE SRB_Rsvd1;
};
typedef SRB_GDEVBlock* PSRB_GDEVBlock;

typedef void (*SRB_POSTPROC)(void* srb);

struct SRB_ExecSCSICmd {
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
    BYTE SenseArea[SENSE_LEN + 2];
};
typedef SRB_ExecSCSICmd* PSRB_ExecSCSICmd;
typedef SRB_ExecSCSICmd* LPSRB_ExecSCSICmd;

struct SRB_Abort {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    void* SRB_ToAbort;
};
typedef SRB_Abort* PSRB_Abort;

struct SRB_BusDeviceReset {
    BYTE SRB_Cmd;
    SRB_STATUS_BYTE SRB_Status;
    BYTE SRB_HaId;
    BYTE SRB_Flags;
    DWORD SRB_Hdr_Rsvd;
    BYTE SRB_Target;
    BYTE SRB_Lun;
    BYTE SRB_Rsvd1[12];
    BYTE SRB_HaStat;
    BYTE SRB_TargStat;
    void* SRB_PostProc;
    BYTE SRB_Rsvd2[36];
};
typedef SRB_BusDeviceReset* PSRB_BusDeviceReset;

#pragma pack(pop)

inline BYTE AspiGetStatus(const void* srb)
{
    auto& b = const_cast<BYTE&>(static_cast<const SRB_Header*>(srb)->SRB_Status);
    return std::atomic_ref<BYTE>(b).load(std::memory_order_acquire);
}

inline void AspiSetStatus(void* srb, BYTE status)
{
    std::atomic_ref<BYTE>(static_cast<SRB_Header*>(srb)->SRB_Status).store(status, std::memory_order_release);
}

extern "C" {
// Bits 8-15: status (SS_COMP when the manager is ready); bits 0-7: number of host adapters.
ASPI_EXPORT DWORD GetASPI32SupportInfo(void);
// Takes any request block above by address; returns the block's status (SS_PENDING for a
// posted request that is still under way).
ASPI_EXPORT DWORD SendASPI32Command(void* srb);
}
