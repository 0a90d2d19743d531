// Records of the copy program's engine: the writers of the set and their errors, the source
// reader, the result codes of a pass, and the driver types of the supported recorders.
#pragma once

#include "drives/reader/lorimet.h"
#include "drives/recorders/cdrtypes.h"
#include "platform/win32/wintypes.h"

// Result codes of a pass or a flow.
#define COPY_DONE 0
#define COPY_OUT_OF_MEMORY 100
#define COPY_NO_DISK_SPACE 101
#define COPY_IMAGE_ERROR 105
#define COPY_CANCELLED 110
#define COPY_WRITE_FAILED 121
#define COPY_SOURCE_READ_FAILED 122
#define COPY_BLOCK_SIZE_REFUSED 126
#define COPY_FORMAT_NOT_WRITABLE 127
#define COPY_DAO_NOT_POSSIBLE 128
// A set operation while no writer set has been selected.
#define COPY_SET_NOT_READY 130

// Write methods of a copy.
#define COPY_TRACK_AT_ONCE 0
#define COPY_DISC_AT_ONCE 3

// The transfer buffer of a pass: 27 raw blocks.
#define COPY_BUFFER_BYTES 63504

#define MAX_WRITERS 6

// Driver types of the supported recorders.
enum {
    DRIVER_NONE = 0,
    DRIVER_SONY_CDU920S = 1,
    DRIVER_SONY_CDU924S = 2,
    DRIVER_YAMAHA_CDR100 = 3,
    DRIVER_YAMAHA_CDR102 = 4,
    DRIVER_PHILIPS_CDD521 = 5,
    DRIVER_PHILIPS_CDD522 = 6,
    DRIVER_PHILIPS_CDD2000 = 7,
    DRIVER_HP_C4324 = 8,
    DRIVER_RICOH_RO1060C = 9,
    DRIVER_RICOH_RO1420C = 10
};

// The driver library a type is served by.
enum class DriverFamily { None, Sony, Yamaha, Ims, Ricoh };

inline DriverFamily FamilyOf(int type)
{
    switch (type) {
    case 1: case 2: return DriverFamily::Sony;
    case 3: case 4: return DriverFamily::Yamaha;
    case 5: case 6: case 7: case 8: return DriverFamily::Ims;
    case 10: return DriverFamily::Ricoh;
    default: return DriverFamily::None;
    }
}

// One writer: an entry of the detected list and a slot of the set (copied whole when added).
struct WRITER_INFO {
    char szVendor[9];
    char szProduct[17];
    char szRevision[5];
    char szVendorSpecific[9];
    BYTE bAdapter;
    BYTE bTarget;
    BYTE bLun;
    char szModelName[33];
    int nDriverType;
    int nSpeed;
    DWORD dwReadBufferSize;
    DWORD dwWriteBufferSize;
    SRB_ExecSCSICmd srb;      // this writer's own request block for commands that outlive a call
    int bPending;             // a posted command has not completed yet (shared with the completion)
    int bFailed;              // a command to this writer failed: it is out of the copy
    int bLost;                // a timed-out command could not be taken back: its block stays with
                              // the manager, so nothing more goes to this writer
    int nLeadInResends;       // re-sends of the posted write while the drive writes its lead-in
    DWORD dwLeadInSince;
    int bDaoWrite;            // the posted command is a disc-at-once write
    int bIgnoreErrors;        // the writer had failed before this round: nothing more is recorded
};

// One collected SCSI error of a writer.
struct WRITER_ERROR {
    int nDriverType;
    int nStatus;
    BYTE bAdapter;
    BYTE bTarget;
    BYTE bLun;
    BYTE bSenseKey;
    BYTE bAsc;
    BYTE cdb[16];
    BYTE bCdbLength;
};

// One configured writer entry of the settings.
struct WRITER_SETTING {
    int bInUse;
    BYTE bAdapter;
    BYTE bTarget;
    BYTE bLun;
};

// One reader that the source can be read from.
struct SOURCE_INFO {
    BYTE bAdapter;
    BYTE bTarget;
    BYTE bLun;
    char szVendor[9];
    char szProduct[17];
    char szRevision[5];
    char szVendorSpecific[9];
    int bUseCDDA;
    int bSwapAudio;
    int nDriveClass;
};
