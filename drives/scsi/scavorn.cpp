#include "drives/scsi/scavorn.h"

#include "platform/aspi/wnaspi32.h"

DWORD SCSIMgr_GetASPI32SupportInfo(void)
{
    return GetASPI32SupportInfo();
}

DWORD SCSIMgr_SendASPI32Command(void* srb)
{
    return SendASPI32Command(srb);
}
