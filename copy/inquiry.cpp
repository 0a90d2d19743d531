/*
 * Asks SCSI targets for INQUIRY data through the ASPI manager, passing each answer to a callback,
 * and trims the strings cut from it.
 */
#include "copy/inquiry.h"

#include "drives/reader/lorimet.h"
#include "drives/scsi/scavorn.h"

#include <algorithm>
#include <cstring>

DWORD InquireTargets(const std::function<bool(BYTE ha, BYTE target, const BYTE* inquiry)>& take)
{
    const DWORD support = SCSIMgr_GetASPI32SupportInfo();
    if (((support >> 8) & 0xFF) != SS_COMP)
        return support;
    // The low byte counts the adapters and the next one holds the status: 0x0102 means status 1
    // and two adapters, so 14 targets.
    const int adapters = static_cast<int>(support & 0xFF);
    for (int ha = 0; ha < adapters; ++ha) {
        for (int target = 0; target <= 6; ++target) {
            SRB_ExecSCSICmd srb{};
            BYTE inq[44] = {};
            if (QLX_Inquiry(&srb, static_cast<BYTE>(ha), static_cast<BYTE>(target), 0, inq, sizeof inq, 0, nullptr) != 1)
                continue;
            if (!take(static_cast<BYTE>(ha), static_cast<BYTE>(target), inq))
                return support;
        }
    }
    return support;
}

void CopyInquiryField(char* out, size_t size, const BYTE* from, size_t n)
{
    std::memset(out, 0, size);
    // Leaves room for the terminator; size must be at least 1, as 0 would wrap.
    std::memcpy(out, from, std::min(n, size - 1));
    for (size_t i = std::min(n, size - 1); i > 0 && (out[i - 1] == ' ' || out[i - 1] == 0); --i)
        out[i - 1] = 0;
}
