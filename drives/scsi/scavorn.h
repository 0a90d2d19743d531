// Scavorn: the one library that talks to the ASPI manager. Every device library hands its
// request blocks through here.
#pragma once

#include "platform/win32/wintypes.h"

#ifndef SCAVORN_EXPORT
#define SCAVORN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// The manager's GetASPI32SupportInfo, unchanged: bits 8-15 the status (1 = ready), bits 0-7 the
// number of host adapters.
SCAVORN_EXPORT DWORD SCSIMgr_GetASPI32SupportInfo(void);
// The manager's SendASPI32Command, unchanged.
SCAVORN_EXPORT DWORD SCSIMgr_SendASPI32Command(void* srb);
}
