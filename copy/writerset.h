// The copy program's writer set: the supported recorders found on the SCSI buses, the up to six
// writers a copy goes to, and every recorder operation sent to all of them at once through each
// writer's own driver family. Data-carrying commands are posted with a completion routine so that
// the writers work in parallel; a writer that fails is marked and left out while the others go
// on, and its SCSI errors are collected for the copy log.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/object.h"

#include <functional>
#include <mutex>

class CWnd;

// One row of the built-in model table.
struct WRITER_MODEL {
    char szName[33];
    char szVendor[9];
    char szProduct[17];
    DWORD dwDefaultSpeed;
    DWORD dwReadBuffer[4];   // 1X, 2X, 4X, 6X
    DWORD dwWriteBuffer[4];
};
const WRITER_MODEL* WriterModelTable();

// What a track open sends to one writer.
struct TRACK_OPEN_ARGS {
    BYTE track;
    WORD openMode;
    WORD dataForm;
    BYTE speed;
    BYTE discFormat;
    WORD blockSize;
    BYTE flagA;
    BYTE flagB;
    BYTE writeMethod;
};

class CRecorder : public CObject {
    DECLARE_DYNCREATE(CRecorder)
public:
    explicit CRecorder(CWnd* pParent = nullptr);
    ~CRecorder() override;

    // A posted round's longest wait, and the result of a round that timed out.
    static constexpr DWORD kPostedWaitMs = 180000;
    static constexpr DWORD kTimedOut = 5;
    // Returned by a round's per-writer call for a writer it leaves out.
    static constexpr DWORD kNotAddressed = 0xFFFFFFFFu;

    // -- Finding and choosing writers ------------------------------------------------------
    CPtrList* ScanWriters(int force);
    void FreeDetected();
    // The configured writer entries of the settings that SelectWriters matches against.
    void SetConfiguredWriters(const WRITER_SETTING* entries, int count);
    int SelectWriters();
    int AddWriter(const WRITER_INFO* writer);
    int RemoveWriter(BYTE adapter, BYTE target, BYTE lun);
    static int GetDriverType(const WRITER_INFO* writer, const char* product);
    // The Retry/Cancel question asked while no writer is selected: IDRETRY or IDCANCEL. Without
    // one the operations that would ask end with 130 at once.
    void SetNoWriterPrompt(std::function<int()> prompt) { m_noWriterPrompt = std::move(prompt); }

    int IsReady() const { return m_bReady; }
    int GetCount() const { return m_nCount; }
    WRITER_INFO& Writer(int index) { return m_writers[index]; }
    const WRITER_INFO& Writer(int index) const { return m_writers[index]; }
    CPtrList& Detected() { return m_detected; }

    // -- Failed writers and the error list -------------------------------------------------
    void SetFailedAll(int value);
    void SetSpeedAll(int speed);
    int AllFailed();
    int CountFailed();
    bool IsFailed(int index) const;
    WRITER_ERROR* AddError(int type, int status, BYTE adapter, BYTE target, BYTE lun, BYTE senseKey, BYTE asc,
                           const BYTE* cdb, BYTE cdbLength);
    void ClearErrors();
    // A copy of the collected errors, in the order they came.
    std::vector<WRITER_ERROR> Errors() const;

    // -- Per-writer operations -------------------------------------------------------------
    DWORD EjectWriter(int index);
    DWORD EjectAll();
    DWORD GetWriterDiscInfo(int index, DISC_INFO* info, int report);
    DWORD TestWriterReady(int index, DWORD* ready);
    // Whether a disc information buffer describes a blank disc (by its layout tag).
    static bool DiscIsBlank(const DISC_INFO& info);

    // -- Set operations, the same arguments for every writer --------------------------------
    DWORD TrackOpenAll(BYTE track, WORD openMode, WORD dataForm, BYTE speed, BYTE discFormat, WORD blockSize,
                       BYTE flagA, BYTE flagB, BYTE writeMethod, int reportFlag);
    DWORD TrackWriteAll(BYTE track, void* buffer, WORD blocks, WORD blockSize, int flag, void (*routine)(int));
    DWORD TrackCloseAll(int closeArg, int includeFailed, int reportFlag);
    DWORD FixationAll(int immediate, int flag, int type, int reportFlag);
    DWORD ReserveAll(BYTE thirdParty, int deviceId);
    DWORD ReleaseAll(BYTE thirdParty, int deviceId);
    DWORD DiscAtOnceStartAll(WORD writeMode, WORD dataForm, BYTE speed, BYTE flag, const BYTE* cue, WORD cueLength,
                             BYTE flag2, void (*routine)(int));
    DWORD DiscAtOnceWriteAll(void* buffer, WORD blocks, WORD blockSize, void (*routine)(int));
    DWORD DiscAtOnceFinishAll(int includeFailed, void (*routine)(int));
    // Zero-filled disc-at-once blocks in rounds of what the buffer holds, to the writers that
    // `to` chooses (every usable writer when it is empty). The engines send them only to the
    // writers whose family takes the pre-gaps from the host. No box opens here, in the middle of
    // a disc-at-once run: the warning about the writers is WarnZeroBlockWriters, before the run.
    DWORD WriteZeroBlocks(WORD count, WORD blockSize, void* buffer, DWORD bufferLength, int noWait,
                          const std::function<bool(const WRITER_INFO&)>& to = {});
    // Before a disc-at-once run that writes zero blocks: "CDR100/102, 1420C, CDD2000 only!" once
    // for every writer that `to` chooses (failed ones too) whose type is not one of the models
    // named; the run goes on all the same.
    void WarnZeroBlockWriters(const std::function<bool(const WRITER_INFO&)>& to);
    int GetAutoInsertAll();
    DWORD SetAutoInsertAll(BYTE value);

    // -- Set operations with each writer's own arguments (mixed writer sets) ----------------
    DWORD TrackOpenEach(const std::function<TRACK_OPEN_ARGS(const WRITER_INFO&)>& args, int reportFlag);
    // One round: `call` runs for every usable writer (every one with includeFailed) in slot
    // order on the writer's own request block and answers its result, or kNotAddressed.
    // Failures are marked and recorded (reportFlag non-zero) or shown at once.
    DWORD SyncRound(bool includeFailed, int reportFlag, const std::function<DWORD(WRITER_INFO&)>& call);
    // One posted round: `send` posts the command to the writer (with OnSrbComplete as its
    // routine) and answers the send status, or kNotAddressed. A writer whose command is not
    // under way after the send has finished at once: one that did not answer 1 is marked failed
    // and its error recorded. With wait (and no routine) the round ends when every posted
    // writer has completed; a writer that does not complete within kPostedWaitMs has its
    // request aborted and taken back before its block is used again, and is marked failed.
    // The answer is kTimedOut when that left no usable writer, else the last writer's result.
    DWORD PostedRound(bool includeFailed, bool wait, void (*routine)(int),
                      const std::function<DWORD(WRITER_INFO&)>& send);
    // Spins until no posted command is pending, at most limitMs: 1 on time-out, else 0.
    int WaitPosted(DWORD limitMs);

    // While set, audio goes out in 2448-byte blocks (audio with subcode), also when the
    // completion routine sends a write again.
    void SetSubcodeMode(bool on) { m_bSubcodeMode = on; }
    bool SubcodeMode() const { return m_bSubcodeMode; }

    // -- Driver dispatch (per family) --------------------------------------------------------
    static DWORD DrvDLLInit(const WRITER_INFO& w, CDR_INIT_INFO* info);
    static DWORD DrvGetDiscInfo(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, DISC_INFO* info);
    static DWORD DrvOpenTray(SRB_ExecSCSICmd* srb, const WRITER_INFO& w);
    static DWORD DrvTrackOpenEx(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, const TRACK_OPEN_ARGS& a);
    static DWORD DrvTrackWrite(WRITER_INFO& w, BYTE track, void* buffer, WORD blocks, WORD blockSize, BYTE flag,
                               SRB_POSTPROC routine);
    static DWORD DrvTrackClose(WRITER_INFO& w, int closeArg);
    static DWORD DrvFixation(WRITER_INFO& w, BYTE immediate, BYTE flag, BYTE type, SRB_POSTPROC routine);
    static DWORD DrvTestUnitReady(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, DWORD* ready);
    static DWORD DrvReserveUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, BYTE thirdParty, BYTE deviceId);
    static DWORD DrvReleaseUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w, BYTE thirdParty, BYTE deviceId);
    static DWORD DrvUnlockUnit(SRB_ExecSCSICmd* srb, const WRITER_INFO& w);
    static DWORD DrvDiscAtOnceStart(WRITER_INFO& w, WORD writeMode, WORD dataForm, BYTE speed, BYTE flag,
                                    const BYTE* cue, WORD cueLength, BYTE flag2, SRB_POSTPROC routine);
    static DWORD DrvDiscAtOnceWrite(WRITER_INFO& w, void* buffer, WORD blocks, WORD blockSize, SRB_POSTPROC routine);
    static DWORD DrvDiscAtOnceFinish(WRITER_INFO& w, SRB_POSTPROC routine);
    // Whether the type takes the disc-at-once commands (the others answer them with 1 and
    // write nothing).
    static bool DiscAtOnceCapable(int type);

    // The completion routine of every posted command.
    static void OnSrbComplete(void* srb);

    // -- Messages --------------------------------------------------------------------------
    static void ReportStatus(int type, WORD status, WORD senseCode);
    static void ShowAspiError(WORD status);
    static void ShowSenseError(int type, BYTE senseKey, BYTE asc);
    static char* FormatSenseText(char* out, int type, BYTE senseKey, BYTE asc);
    static const char* GetSenseText(int type, BYTE asc);

private:
    bool WaitUntilReady();
    void Fail(WRITER_INFO& w, DWORD status, const SRB_ExecSCSICmd* srb, int reportFlag);
    void Record(const WRITER_INFO& w, int status, const SRB_ExecSCSICmd* srb);
    void Complete(int index);
    void TakeBack(WRITER_INFO& w);
    bool AnyPending() const;
    DWORD QuietRound(const std::function<DWORD(SRB_ExecSCSICmd*, const WRITER_INFO&)>& call);
    DWORD DaoRound(bool includeFailed, void (*routine)(int), const std::function<DWORD(WRITER_INFO&)>& send);
    void PollFixated(int index);

    CWnd* m_pParent;
    HANDLE m_hParent;
    DWORD m_dwInitWord;
    int m_bReady;
    int m_nCount;
    int m_nFailed;
    WRITER_INFO m_writers[MAX_WRITERS];
    CPtrList m_detected;
    CPtrList m_errors;
    mutable std::mutex m_errorLock;
    int m_bQuiet;
    WRITER_SETTING m_configured[MAX_WRITERS];
    int m_nConfigured;
    std::function<int()> m_noWriterPrompt;
    bool m_bSubcodeMode;
    // The posted round under way: the busy flag and the caller's routine.
    int m_bBusy;
    void (*m_pfnRoutine)(int);
};
