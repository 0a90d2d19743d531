// The "Writing disc in progress" dialog of a disc-making run, with the track writers that drive
// it, the track error prompt, and the two pieces of the posted-write handshake.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/LogFile.h"
#include "mastering/recording/Recorder.h"
#include "mastering/recording/WritingIds.h"
#include "platform/classlib/gui/gui.h"

#include <functional>
#include <map>

// Completion function of posted writes: clears g_bWritePending.
void OnWriteComplete(int failed);
// Spins until g_bWritePending is 0 (0) or the time-out passed (1, the flag then cleared).
int WaitWriteComplete(DWORD dwTimeout);
// How long a posted write may take.
constexpr DWORD kPostingTimeOutMs = 60000;

class CWriteProgressDlg : public CDialog {
public:
    // Creates the modeless window at once.
    CWriteProgressDlg(CVEXMARADoc* pDoc, BOOL bTestWrite, BYTE bSpeed, CWnd* pParent);
    ~CWriteProgressDlg() override;

    // Shows the percentage and lets paint (and in a test write keyboard) messages through; 110
    // when the stop flag is set.
    int UpdateProgress(DWORD dwDone, DWORD dwTotal, BOOL bPump);

    // The track writers; each returns 0, 105, 110, 121 or 124.
    int WriteDataTrack(CVEXMARADoc* pDoc, BYTE* pBuffer1, BYTE* pBuffer2, DWORD nBlocks, BYTE bTrack,
                       WORD wWriteMode, DWORD* pBlocksWritten, BYTE bSpeed, CLogFile* pLog, WORD wAllowance,
                       BYTE bDataTrack, CFileNodeList* pList, POSITION* pPos, BOOL bFirstTrack, BYTE bCloseFormat,
                       BOOL bPosted, BYTE* pXaBuffer, DWORD nXaBytes);
    int WriteImageFileTrack(CVEXMARADoc* pDoc, BYTE* pBuffer1, BYTE* pBuffer2, BYTE* pXaBuffer, WORD nBlocks,
                            BYTE bTrack, WORD wWriteMode, DWORD* pBlocksWritten, BYTE bSpeed, CLogFile* pLog,
                            WORD wAllowance, BYTE bDataTrack, BYTE bCloseFormat, BOOL bPosted);
    int WriteWaveTrack(CVEXMARADoc* pDoc, CString* pFileName, DWORD dwDataBytes, BYTE* pBuffer1, BYTE* pBuffer2,
                       DWORD dwBufferBytes, BYTE bTrack, WORD wWriteMode, WORD wDataForm, DWORD* pBlocksWritten,
                       BYTE bSpeed, CLogFile* pLog, WORD wAllowance, BYTE bCloseFormat, BOOL bPosted, BOOL bSwap);
    int WriteRawAudioTrack(CVEXMARADoc* pDoc, CString* pFileName, BYTE* pBuffer1, BYTE* pBuffer2,
                           DWORD dwBufferBytes, BYTE bTrack, WORD wWriteMode, WORD wDataForm,
                           DWORD* pBlocksWritten, BYTE bSpeed, CLogFile* pLog, WORD wAllowance, BYTE bCloseFormat,
                           BOOL bPosted, BOOL bSwap);

    // The controls, reached by id by the runs and passes. The texts and states are kept here as
    // well, so that they can be read back whether or not a window could be made.
    void SetItemText(int nID, const CString& strText);
    CString GetItemText(int nID) const;
    void ShowItem(int nID, BOOL bShow);
    BOOL IsItemShown(int nID) const;
    void EnableItem(int nID, BOOL bEnable);
    BOOL IsItemEnabled(int nID) const;
    void FocusItem(int nID);
    // The four estimated-time fields and their labels.
    void ShowTimeFields(BOOL bShow);
    void SetRemainingSeconds(DWORD dwSeconds);
    // Lets waiting paint messages through, nothing else.
    void PumpPaint();

    // Ends a run: OK shown and waited for (unless bWait is 0), the parent enabled again and the
    // window destroyed.
    void FinishRun(BOOL bWait);

    CVEXMARADoc* m_pDoc;
    DWORD m_nTotal;
    WORD m_wEstimateBlockBytes;
    BOOL m_bTestWrite;
    BYTE m_bSpeed;
    volatile BOOL m_bStop;
    int m_nPercent;
    int m_nPercentRange;
    volatile BOOL m_bCopying;
    CString m_strFileName;
    CString m_strVolumeName;
    CWnd* m_pParent;

    // Called at every progress update and while the finished dialog waits for OK, so that a test
    // can act as the user at a point of the run and read what the dialog shows.
    enum Phase { PHASE_PROGRESS, PHASE_FINISHED };
    typedef std::function<void(CWriteProgressDlg& dlg, Phase phase)> Observer;
    static void SetObserver(Observer fn);

    void OnCancel() override;
    void OnOK() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnViewErrors();
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()

private:
    void ShowPercent();
    void Notify(Phase phase);
    std::map<int, CString> m_texts;
    std::map<int, BOOL> m_shown;
    std::map<int, BOOL> m_enabled;
    CProgressCtrl m_bar;
};

// The question after a track that could not be written: "&Continue" (IDOK) skips it, "&Abort"
// (IDCANCEL) ends the disc.
class CTrackErrorDlg : public CDialog {
public:
    explicit CTrackErrorDlg(CWnd* pParent = nullptr);
    CString m_strMessage;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnHelp();
    DECLARE_MESSAGE_MAP()
};
