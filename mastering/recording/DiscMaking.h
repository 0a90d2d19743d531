// The steps of a disc-making run: the layout in recording blocks, the pre-mastering into
// temporary files, the disc-at-once cue sheet and the audio track pass. Like the runs, they are
// members of the layout document by design and take it as their first argument.
#pragma once

#include "mastering/model/VEXMARADoc.h"
#include "mastering/recording/LogFile.h"
#include "mastering/recording/MakeDisc.h"

#include <string>

class CWriteProgressDlg;

// ---------------------------------------------------------------------------------------------
// Layout to recording blocks

int PrepareLayout(CVEXMARADoc* pDoc, BYTE* pBuffer, DWORD nBlocks, CWriteProgressDlg* pDlg);
int PlanSingleTrackLayout(CVEXMARADoc* pDoc);
int PlanTrackLayout(CVEXMARADoc* pDoc);
DWORD AssignRecordingBlocks(CVEXMARADoc* pDoc);

// Bytes in which pre-mastering stores one block: 2048 in Mode 1, 2056 in CD-ROM XA, 2352 in
// CD-ROM XA written disc-at-once.
DWORD TempBlockBytes(const CVEXMARADoc* pDoc);

// The free space of the temporary folder's file system: free bytes (64 bits) and the bytes of one
// cluster. Tests replace the query to lay out for a drive of their size.
typedef BOOL (*PFNTEMPSPACE)(LPCSTR pszRoot, ULONGLONG* pFreeBytes, DWORD* pClusterBytes);
void SetTempSpaceQuery(PFNTEMPSPACE pfn);
BOOL QueryTempSpace(LPCSTR pszFolder, ULONGLONG* pFreeBytes, DWORD* pClusterBytes);

// ---------------------------------------------------------------------------------------------
// Temporary files

// The folder of the run's temporary files: a folder of its own below the configured temporary
// folder, made for the run (mode 0700, never one that exists already), so that nobody else's
// file is written or removed. Ends in a separator; empty when it cannot be made.
CString RunTempFolder();
// Removes the run's folder with whatever is still in it.
void EndRunTempFolder();
// Creates a file of the run exclusively for binary writing; FALSE when it cannot.
BOOL CreateRunFile(CFile& file, const CString& strPath);

// ---------------------------------------------------------------------------------------------
// Pre-mastering

int PremasterToTempFiles(CVEXMARADoc* pDoc, BYTE bTrack, CFileNodeList* pList, POSITION pos, BYTE* pBuffer,
                         DWORD nBlocks, CWriteProgressDlg* pDlg, BOOL bShowCancel, BOOL bWriteHeader,
                         BYTE* pXaBuffer, DWORD nXaBytes);
// Deletes the files named in the document's temporary file name list and empties it.
void DeleteListedTempFiles(CVEXMARADoc* pDoc);

// ---------------------------------------------------------------------------------------------
// Disc-at-once cue sheet

// Fills the sheet (its length set by the caller); FALSE, after saying so, for a recorder family
// that takes no cue sheet.
BOOL BuildCueSheet(CVEXMARADoc* pDoc, BYTE* pSheet, WORD* pLength, int nDriverType);
// (data track count + audio tracks + 1) × 16.
WORD CueSheetBytes(const CVEXMARADoc* pDoc);

// ---------------------------------------------------------------------------------------------
// Audio track pass

int WriteAudioTracks(CVEXMARADoc* pDoc, CWriteProgressDlg* pDlg, DWORD dwUnused, BYTE bTrack, WORD wWriteMode,
                     BYTE bSpeed, BYTE bCloseFormat, DWORD* pBlocksWritten, BYTE* pBuffer1, BYTE* pBuffer2,
                     DWORD nBlocks, CLogFile* pLog, WORD wAllowance, CString* pTempAudioFile,
                     CString* pReaderText, BOOL bPosted);

// The reader side of the audio pass for tracks that come from a CD in the reader: the reader
// object gives it. Without one, such a track is asked for as if the reader held another disc.
class CAudioTrackReader {
public:
    virtual ~CAudioTrackReader() = default;
    // The identity of the disc in the reader (CRecorder::GetDiscSummary's form), 0 for none.
    virtual DWORD DiscIdentity() = 0;
    virtual void Eject() = 0;
    virtual void SaveBlockSize() = 0;
    virtual void RestoreBlockSize() = 0;
    // Reads n 2352-byte sectors at block; FALSE when the read failed.
    virtual BOOL ReadCDDA(DWORD dwBlock, DWORD nSectors, BYTE* pBuffer) = 0;
    // "%s %s (han:%d,id:%d,lun:%d)" of the reader at the address: its vendor and product, blank
    // when no reader there is known.
    virtual CString Description(int nAdapter, int nTarget, int nLun);
    static CString AddressOnly(int nAdapter, int nTarget, int nLun);
};
void SetAudioTrackReader(CAudioTrackReader* pReader);
CAudioTrackReader* GetAudioTrackReader();

// ---------------------------------------------------------------------------------------------
// Shared pieces

// Tells the run that one of its steps opened a track on the disc: only then does a failed run
// recover the track and close the session.
void NoteTrackOpened();
BOOL RunOpenedTrack();
void ClearTrackOpened();

// Raw 2352-byte sectors of disc-at-once XA blocks: the subheader and data in place, sync, header
// and error-correction area zero (the recorder makes them), whatever the buffer held before.
void Raw2352From2048(const BYTE* pSource, BYTE* pDest, DWORD nBlocks);
void Raw2352From2056(const BYTE* pSource, BYTE* pDest, DWORD nUnits);

// "%02u:%02u:%02u" of seconds.
CString FormatHms(DWORD dwSeconds);
// A recorder result word that succeeded: high word 0, low word 1.
inline BOOL RecorderOk(DWORD r) { return r == 1; }
// A message of the engine's string table with %1 (and %2) filled in; shown with the icon.
CString EngineText(UINT nID, LPCSTR psz1 = nullptr, LPCSTR psz2 = nullptr);
int EngineMessage(UINT nID, UINT nType, LPCSTR psz1 = nullptr, LPCSTR psz2 = nullptr);
// "Out of memory." and "File IO error!".
void ShowOutOfMemory();
void ShowFileIOError();
