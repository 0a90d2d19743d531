// The 44-byte block of the SCSI port pass-through call, with 32-bit fields as the port driver
// takes them.
#pragma once

#include "drives/reader/readercmd.h"

#ifndef IOCTL_SCSI_PASS_THROUGH
#define IOCTL_SCSI_PASS_THROUGH 0x0004D004
#endif

#pragma pack(push, 1)
struct SCSI_PORT_PASS_THROUGH {
    WORD Length;
    BYTE ScsiStatus;
    BYTE PathId;
    BYTE TargetId;
    BYTE Lun;
    BYTE CdbLength;
    BYTE SenseInfoLength;
    BYTE DataIn;
    BYTE Padding[3];
    DWORD DataTransferLength;
    DWORD TimeOutValue;
    DWORD DataBuffer;
    DWORD SenseInfoOffset;
    BYTE Cdb[16];
};
#pragma pack(pop)

static_assert(sizeof(SCSI_PORT_PASS_THROUGH) == 44, "the port pass-through block is 44 bytes");

namespace lorimet {
void FillPortPassThrough(SCSI_PORT_PASS_THROUGH* block, const Dev& d);
}
