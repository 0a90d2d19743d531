// The copy program's source reader: the CD-ROM and WORM drives on the SCSI buses, the one chosen
// as the source, its table of contents and the data and audio reads of a copy, with the quirks
// of the recorder models that can serve as a source.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/core/collections.h"
#include "platform/classlib/core/object.h"

#include <functional>
#include <memory>
#include <string>

// What the table-of-contents read shows while it walks the tracks (the Scanning CD dialog).
class CScanProgress {
public:
    virtual ~CScanProgress() = default;
    virtual void SetRange(int current, int total) = 0;
    virtual void SetPos(int current) = 0;
    virtual int Cancelled() = 0;
    // The window whose messages the reader library runs between tracks; null for none.
    virtual void* Window() = 0;
};

class CReader : public CObject {
    DECLARE_DYNCREATE(CReader)
public:
    CReader();
    ~CReader() override;

    CPtrList* ScanSources(int force);
    void FreeSources();
    int SelectSource(BYTE adapter, BYTE target, BYTE lun);
    DWORD SetSourceQuirks();
    int IsSourceReady();
    DWORD ReadDiscInfo(READER_DISC_INFO* out, int showDialog);
    DWORD SetBlockSize(WORD size);
    DWORD SaveBlockSize();
    DWORD ResetBlockSize();
    DWORD SeekBlock(DWORD lba);
    DWORD ReadData(void* buffer, DWORD lba, WORD blocks, WORD blockSize);
    DWORD ReadAudio(void* buffer, DWORD lba, WORD blocks, WORD blockSize, BYTE subcode);
    DWORD LockSource();
    DWORD UnlockSource();
    int GetSourceAutoInsert();
    DWORD SetSourceAutoInsert(BYTE value);

    // The progress routine handed to the reader library.
    static int OnScanProgress(int current, int total);
    // Makes the Scanning CD dialog for a table-of-contents read that shows one.
    void SetScanDialogFactory(std::function<std::unique_ptr<CScanProgress>()> make) { m_makeScanDialog = std::move(make); }

    void ReportSourceStatus(const SRB_ExecSCSICmd* srb);
    void ShowSourceAspiError(WORD status);
    void ShowSourceSenseError(BYTE senseKey, BYTE asc);
    std::string FormatSourceSenseText(BYTE senseKey, BYTE asc);

    int IsReady() const { return m_bReady; }
    const SOURCE_INFO& Source() const { return m_source; }
    CPtrList& Sources() { return m_readers; }
    READER_DISC_INFO& DiscRecord() { return m_disc; }
    void SetIgnoreMediumErrors(int on) { m_bIgnoreMediumErrors = on; }
    int IgnoreMediumErrors() const { return m_bIgnoreMediumErrors; }
    WORD SavedBlockSize() const { return m_wSavedBlockSize; }

private:
    DWORD ReadFailed(DWORD status, const SRB_ExecSCSICmd& srb);

    int m_bReady;
    SOURCE_INFO m_source;
    CPtrList m_readers;
    READER_DISC_INFO m_disc;
    int m_bBlockSizeSaved;
    int m_bIgnoreMediumErrors;
    WORD m_wSavedBlockSize;
    std::function<std::unique_ptr<CScanProgress>()> m_makeScanDialog;
};

// Exchanges the two bytes of every 16-bit word.
void SwapAudioBytes(void* buffer, DWORD bytes);
