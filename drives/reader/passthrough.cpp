// TEST UNIT READY for drives that report no ANSI version: they sit behind the Windows 95 SCSI
// port driver, not behind the ASPI manager, so the command goes through the port's pass-through.
#include "drives/reader/passthrough.h"

#include "drives/reader/readercmd.h"
#include "platform/win32/files.h"

#include <cstdint>
#include <cstring>

namespace lorimet {

void FillPortPassThrough(SCSI_PORT_PASS_THROUGH* block, const Dev& d)
{
    std::memset(block, 0, sizeof(*block));
    block->Length = sizeof(*block);
    block->PathId = d.ha;
    block->TargetId = d.target;
    block->Lun = d.lun;
    block->CdbLength = 6;
    block->SenseInfoLength = REQUEST_SENSE_LEN;
    block->DataIn = 0;
    block->DataTransferLength = 0;
    block->TimeOutValue = 1000;
    // No data moves; the field keeps its 32-bit width and carries the low half of the address.
    block->DataBuffer = static_cast<DWORD>(reinterpret_cast<uintptr_t>(d.srb ? d.srb->SenseArea : nullptr));
    block->SenseInfoOffset = 0;
    BuildCdbTestUnitReady(block->Cdb, d.lun);
}

DWORD TestUnitReady(BYTE driveClass, const Dev& d, SRB_POSTPROC post)
{
    if (driveClass != CDCLASS_NO_ANSI)
        return Exec(d, 6, nullptr, 0, post, kWaitMs, [&](BYTE* cdb) { BuildCdbTestUnitReady(cdb, d.lun); });

    HANDLE port = CreateFileA("\\\\.\\SCSIPORT.PDR", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE || port == nullptr)
        return QLX_NO_PORT_DEVICE;
    if (d.srb) {
        InitExecSrb6(d.srb, d.ha, d.target, d.lun, SendFlags(reinterpret_cast<void*>(post), 0), nullptr, 0,
                     reinterpret_cast<void*>(post));
        BuildCdbTestUnitReady(d.srb->CDBByte, d.lun);
    }
    SCSI_PORT_PASS_THROUGH block;
    FillPortPassThrough(&block, d);
    // The port driver hands the SCSI status back in the block, so the block is also the output:
    // a delivered command whose status is not good is not ready.
    DWORD returned = 0;
    BOOL ok = DeviceIoControl(port, IOCTL_SCSI_PASS_THROUGH, &block, sizeof(block), &block, sizeof(block), &returned,
                              nullptr);
    CloseHandle(port);
    return ok && block.ScsiStatus == STATUS_GOOD ? SS_COMP : SS_ERR;
}

} // namespace lorimet
