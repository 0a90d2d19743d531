// The mastering program's reader object: it finds the CD-ROM readers (and the recorders, which
// read as well) on every host adapter, selects the reader the settings name, and reads tables of
// contents, data and CD audio from it, with the quirks of the models that need them.
//
// A reader is driven through the reader library over ASPI, or, on Windows 95 for a device that
// reports no ANSI version, through the thunk reader library by its drive letter. Results are the
// reader status: 1 completed without error, 4 completed with error (on the thunk path: the call
// failed, or the library or its entry point is missing).
#pragma once

#include "drives/reader/lorimet.h"
#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"

// One detected reader.
struct READER_INFO {
    DWORD drive;           // low byte: the drive letter of its Windows 95 device entry, else 0
    BOOL useThunk;
    BYTE adapter;
    BYTE target;
    BYTE lun;
    char vendor[9];
    char product[17];
    char revision[5];
    char vendorSpecific[10];
    // Quirks of the selected reader's model.
    BOOL useReadCDDA;      // audio through the CD-DA command; else READ(10) with the caller's size
    BOOL swapAudioBytes;   // audio samples come most significant byte first
    DWORD cddaDriveClass;  // picks the vendor CD-DA command
};

// Reader status words.
#define READER_STATUS_OK 1
#define READER_STATUS_ERROR 4

class CScanCDDlg;

class CReader : public CObject {
    DECLARE_DYNCREATE(CReader)
public:
    CReader();
    ~CReader() override;
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // The detected list, or null when the ASPI manager does not answer (the list stays as it
    // was). Without bRescan a list that is not empty is returned as it stands.
    CPtrList* ScanDevices(BOOL bRescan);
    void FreeDeviceList();
    // Scans again and selects the reader at the application's default reader address.
    BOOL SelectDefault();
    void ApplyModelQuirks();

    DWORD GetDiscSessionTrackInfo(READER_DISC_INFO* pInfo, BOOL bShowProgress, CWnd* pParent);
    DWORD ModeSenseBlockSize();
    DWORD ModeSelectBlockSize(WORD wBlockSize);
    DWORD RestoreBlockSize();
    DWORD Read(void* pBuffer, DWORD dwBlock, WORD wBlocks, WORD wBlockSize);
    DWORD ReadCDDA(void* pBuffer, DWORD dwBlock, WORD wBlocks, WORD wBlockSize, BYTE bSubCode);
    DWORD PlayAudio(DWORD dwBlock, WORD wBlocks);
    DWORD StopAudio();
    DWORD Eject();

    // Error texts: the request's status, a check condition's sense key.
    void CheckStatus(const SRB_ExecSCSICmd& srb);
    static void ShowAspiError(WORD wStatus);
    static void ShowSenseError(BYTE bSenseKey, BYTE bAsc);
    static void FormatSenseText(CString& strOut, BYTE bSenseKey, BYTE bAsc);
    // Progress of a disc walk into the Scanning CD dialog; non-zero stops the walk.
    static int ScanProgressCallback(int nCurrent, int nTotal);

    // "%s %s (han:%d,id:%d,lun:%d)": how the dialogs name a reader.
    static CString FormatReaderText(const READER_INFO& r);
    // The detected entry at an address, or null.
    READER_INFO* FindDetected(int nAdapter, int nTarget, int nLun);

    HMODULE m_hThunk;
    BOOL m_bWindows95;
    BOOL m_bSelected;
    READER_INFO m_selected;
    CPtrList m_detected;
    READER_DISC_INFO m_discInfo;
    CString m_strCDTitle;
    BOOL m_bBlockLengthChanged;
    WORD m_wBlockLength;

private:
    BOOL Thunk() const { return m_selected.useThunk; }
    WORD Drive() const { return static_cast<WORD>(m_selected.drive & 0xFF); }
};

// The thunk library's entry points; null when not found.
typedef DWORD (*PFN_GANTREL_DISCINFO)(WORD, READER_DISC_INFO*);
typedef DWORD (*PFN_GANTREL_READLONG)(WORD, void*, DWORD, WORD, BOOL);
typedef DWORD (*PFN_GANTREL_SEEK)(WORD, DWORD);
typedef DWORD (*PFN_GANTREL_PLAY)(WORD, DWORD, DWORD);
typedef DWORD (*PFN_GANTREL_DRIVE)(WORD);
extern PFN_GANTREL_DISCINFO GANTREL_GetDiscSessionTrackInfo_;
extern PFN_GANTREL_READLONG GANTREL_ReadLong_;
extern PFN_GANTREL_SEEK GANTREL_Seek_;
extern PFN_GANTREL_PLAY GANTREL_Play_;
extern PFN_GANTREL_DRIVE GANTREL_Stop_;
extern PFN_GANTREL_DRIVE GANTREL_Resume_;
extern PFN_GANTREL_DRIVE GANTREL_Eject_;

// The reader of the running program, through its application object; null without one.
CReader* GetReaderObject();

// The modeless Scanning CD progress dialog of a disc walk; created at construction.
class CScanCDDlg : public CDialog {
public:
    explicit CScanCDDlg(CWnd* pParent);
    void StartProgress(int nCurrent, int nTotal);
    void StepProgress(int nCurrent);
    BOOL m_bCancel;

protected:
    void OnCancel() override;
    int m_nTotal;
};

// Asks for an audio CD in the reader: Retry (IDOK) or Cancel.
class CInsertAudioCDDlg : public CDialog {
public:
    explicit CInsertAudioCDDlg(CWnd* pParent);
};
