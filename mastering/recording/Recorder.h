// The mastering program's recorder object: it finds the supported recorders on every host
// adapter, keeps the selected one (the default recorder of the settings), drives it through the
// family's driver library and collects what failed into an error list.
//
// Every recorder operation ends with a list flag: 0 reports a failure at once (a message box
// or the SCSI Message dialog), non-zero appends it to the error list silently. Results are the
// drivers' CDR_RESULT words, 1 for success and 0x82 when no recorder is selected (or the user
// cancelled the wait for one).
#pragma once

#include "drives/recorders/cdrtypes.h"
#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// One detected or selected recorder.
struct RECORDER_INFO {
    char vendor[9];
    char product[17];
    char revision[5];
    char vendorSpecific[9];
    BYTE adapter;
    BYTE target;
    BYTE lun;
    char modelName[33];
    int driverType;
    DWORD defaultSpeed;
    DWORD readBufferSize[4];   // 1X, 2X, 4X, 6X; 0 = speed not offered
    DWORD writeBufferSize[4];
    // Its own request block, for the commands that may complete after the call returns.
    SRB_ExecSCSICmd srb;
    // 1 after an operation on it failed. The completion routine writes it from the manager's
    // thread: read and write it through RecorderFailed / SetRecorderFailed.
    int failed;
};

inline int RecorderFailed(const RECORDER_INFO& r)
{
    return std::atomic_ref<int>(const_cast<int&>(r.failed)).load(std::memory_order_acquire);
}
inline void SetRecorderFailed(RECORDER_INFO& r, int value)
{
    std::atomic_ref<int>(r.failed).store(value, std::memory_order_release);
}

// One captured SCSI error.
struct RECORDER_ERROR {
    int driverType;
    DWORD status;      // the operation's result word, or the request's status from a completion
    BYTE senseKey;
    BYTE asc;
    BYTE cdb[16];
    BYTE cdbLength;
};

// The recorder's error list. Entries are appended from the user-interface thread and from the
// manager's thread (posted completions), so every access takes the list's lock; readers get
// copies.
class CRecorderErrorList {
public:
    CRecorderErrorList() = default;
    CRecorderErrorList(const CRecorderErrorList&) = delete;
    CRecorderErrorList& operator=(const CRecorderErrorList&) = delete;

    // Null when no memory is left; nothing is recorded then.
    RECORDER_ERROR* Add(const RECORDER_ERROR& e);
    void RemoveAll();
    int GetCount() const;
    BOOL IsEmpty() const { return GetCount() == 0; }
    // Entry i (oldest first); FALSE when there is none.
    BOOL GetAt(int i, RECORDER_ERROR& out) const;
    std::vector<RECORDER_ERROR> Snapshot() const;

private:
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<RECORDER_ERROR>> m_entries;
};

// Families of the driver types. Type 9, 0 and values outside 1-10 have no driver library.
enum DRIVER_FAMILY { FAMILY_NONE, FAMILY_SONY, FAMILY_YAMAHA, FAMILY_IMS, FAMILY_RICOH };
DRIVER_FAMILY GetDriverFamily(int driverType);

// Posted writing: the writer sets the pending flag before each posted write; the completion
// function that the posting operations register clears it.
typedef void (*PFN_WRITE_COMPLETE)(int failed);
extern std::atomic<int> g_bWritePending;
extern std::atomic<PFN_WRITE_COMPLETE> g_pfnWriteComplete;

class CRecorder;
class CReader;

// What the recording engine needs of the application object besides its settings
// (CVEXMARASettings): the one recorder object of the process, which the posted-write completion
// reaches from the manager's thread. The application object derives from this class.
class CRecordingHost {
public:
    CRecordingHost();
    virtual ~CRecordingHost();
    CRecordingHost(const CRecordingHost&) = delete;
    CRecordingHost& operator=(const CRecordingHost&) = delete;
    virtual CRecorder* GetRecorder() = 0;
    // The reader object of the process (mastering/recording/Reader.h); null in a host without one.
    virtual CReader* GetReader() { return nullptr; }
    // The CD Recorder Setup dialog, owned by the main window (the Write Disc dialog's "&Change").
    virtual void RunRecorderSetup() {}
    // The disc information sheet over the selected recorder, with the window as its parent.
    virtual void ShowDiscInfoSheet(CWnd* /*pParent*/) {}
    // The Packet Recording Reminder before a packet write: FALSE when the user cancelled.
    virtual BOOL ConfirmPacketRecording(CWnd* /*pParent*/) { return TRUE; }
};
// The last constructed host that still lives, or null.
CRecordingHost* GetRecordingHost();

class CRecorder : public CObject {
    DECLARE_DYNCREATE(CRecorder)
public:
    enum { kMaxSelected = 6, kNoRecorder = 0x82 };

    CRecorder();
    explicit CRecorder(CWnd* pMainWnd);
    ~CRecorder() override;

    // Recorder object (scan, selection, errors).
    CPtrList* ScanDevices(BOOL bForce);
    static int GetDriverType(LPCSTR pszVendor, LPCSTR pszProduct);
    BOOL GetDefault(RECORDER_INFO* pOut);
    BOOL SelectDefault();
    RECORDER_ERROR* AddError(int nDriverType, DWORD dwStatus, BYTE bSenseKey, BYTE bAsc, const BYTE* pCdb,
                             BYTE bCdbLength);
    void ClearErrors();
    void FreeDeviceList();
    BOOL AllFailed() const;
    void SetFailedAll(int nValue);
    // The wait for a recorder: the Retry dialog while none is selected. FALSE when the user
    // cancelled.
    BOOL WaitForRecorder();

    // Recorder operations. slot indexes m_selected; "all" operations run over every usable
    // selected recorder.
    DWORD OpenTray(int nSlot);
    DWORD CloseTray(int nSlot);
    DWORD GetDiscSessionTrackInfo(int nSlot, DISC_INFO* pInfo);
    DWORD TrackOpen(BYTE bTrack, WORD wOpenMode, WORD wDataForm, BYTE bSpeed, BYTE bDiscFormat, BYTE bWriteMethod,
                    int nListFlag);
    DWORD TrackRead(int nSlot, BYTE bTrack, void* pBuffer, WORD* pBlocks, WORD wBlockSize, int nListFlag);
    DWORD TrackWrite(BYTE bTrack, void* pBuffer, WORD wBlocks, WORD wBlockSize, int nListFlag,
                     PFN_WRITE_COMPLETE pfnComplete);
    DWORD TrackSeek(int nSlot, BYTE bTrack, DWORD dwOffset, int nListFlag);
    DWORD TrackClose(DWORD dwValue, BOOL bForce, int nListFlag);
    DWORD RecoverTrack(int nSlot, BYTE bValue, int nListFlag);
    DWORD DiscRead(int nSlot, DWORD dwBlock, void* pBuffer, WORD* pBlocks, WORD wBlockSize, int nListFlag);
    DWORD ModeSelectBlockSizeSpeed(WORD wBlockSize, BYTE bSpeed, BYTE bTestWrite);
    DWORD FirstWritableAddr(int nSlot, BYTE bTrack, DWORD dwA, BYTE bB, DWORD dwC, DWORD* pAddress);
    DWORD Fixation(BYTE bImmediate, BYTE bFlag, BYTE bType, int nListFlag);
    DWORD TestUnitReady(int nSlot, DWORD* pReady, int nReportFlag);
    DWORD DiscAtOnceStart(WORD wWriteMode, WORD wDataForm, BYTE bSpeed, BYTE bDiscFormat, const void* pCueSheet,
                          DWORD dwCueLength, BYTE bSonyFlag, int nListFlag, PFN_WRITE_COMPLETE pfnComplete);
    DWORD DiscAtOnceWritePregap(WORD wBlocks, WORD wBlockSize, void* pBuffer, DWORD dwBufferBytes, int nListFlag,
                                PFN_WRITE_COMPLETE pfnComplete);
    DWORD DiscAtOnceWrite(void* pBuffer, WORD wBlocks, WORD wBlockSize, int nListFlag,
                          PFN_WRITE_COMPLETE pfnComplete);
    DWORD DiscAtOnceFinish(BOOL bForce, int nListFlag, PFN_WRITE_COMPLETE pfnComplete);
    DWORD DiscAtOnceDiscontinue(int nListFlag, PFN_WRITE_COMPLETE pfnComplete);

    // A number that identifies the disc a DISC_INFO record describes.
    static DWORD GetDiscSummary(const DISC_INFO* pInfo);
    BOOL CanSimulate(int nSlot) const;

    // "Enum\SCSI" entries of the selected recorder (Windows 95).
    BYTE GetAutoInsertNotification(int nSlot);
    BOOL SetAutoInsertNotification(int nSlot, int nValue);

    // Error texts.
    void ReportStatus(DWORD dwResult, WORD wReport);
    void ShowAspiError(DWORD dwStatus);
    void ShowSenseError(BYTE bSenseKey, BYTE bAsc);
    // Sense-key text, ", ", additional-sense text; the buffer holds at least 123 bytes.
    static char* FormatSenseText(char* pszOut, int nDriverType, BYTE bSenseKey, BYTE bAsc);
    static UINT GetSenseTextId(int nDriverType, BYTE bAsc);
    // The one line of an error entry that the error list and the log show, without a line end.
    static CString FormatErrorLine(const RECORDER_ERROR& e);
    // How the dialogs name a recorder: " %s (han:%d,id:%d,lun:%d)".
    static CString FormatRecorderText(const RECORDER_INFO& r);

    // The post routine of posted commands; the manager calls it from its own thread.
    static void OnSrbComplete(void* pSrb);

    CWnd* m_pMainWnd;
    CDR_INIT_INFO m_initInfo;
    int m_bSelected;
    int m_nSelected;
    RECORDER_INFO m_selected[kMaxSelected];
    CPtrList m_detected;
    CRecorderErrorList m_errors;
    int m_bQuiet;

private:
    void Construct(CWnd* pMainWnd);
    // Reports or lists a failed result (low word not 1) from the request block.
    void Conclude(DWORD dwResult, const SRB_ExecSCSICmd& srb, int nDriverType, int nListFlag);
    // The same from a recorder's own request block, unless the command was posted.
    void ConcludeOwn(DWORD dwResult, const RECORDER_INFO* pLast, int nListFlag, PFN_WRITE_COMPLETE pfnComplete);
    // The all-recorders loop: every selected recorder that has not failed (with bForce every
    // one); the last result is the operation's, and with bMark a recorder whose result is not 1
    // is marked failed.
    template <class Send>
    DWORD ForEachSelected(BOOL bForce, BOOL bMark, RECORDER_INFO** ppLast, Send&& send)
    {
        DWORD r = 1;
        for (int i = 0; i < m_nSelected && i < kMaxSelected; ++i) {
            RECORDER_INFO* rec = &m_selected[i];
            if (!bForce && RecorderFailed(*rec))
                continue;
            r = send(rec);
            *ppLast = rec;
            if (bMark && r != 1)
                SetRecorderFailed(*rec, 1);
        }
        return r;
    }
    BOOL ValidSlot(int nSlot) const { return nSlot >= 0 && nSlot < m_nSelected && nSlot < kMaxSelected; }
    void ProcessWaitingMessages();
};

// The recorder of the running program, through its application object; null without one.
CRecorder* GetRecorderObject();
