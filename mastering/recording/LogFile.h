// The recording log: a text file (the setting LogFileName, "ERROR.LOG" by default) with a start
// record, one line per track, the error list of a failed run and an end record per recording.
// The first recording of a program run empties the file; later ones append. Every write is
// ignored while the log is not open.
#pragma once

#include "mastering/recording/Recorder.h"
#include "platform/classlib/core/classlib.h"

class CLogFile : public CStdioFile {
public:
    CLogFile();
    ~CLogFile() override;

    // 0 opened, -1 failed.
    int Open();
    int WriteStartRecord(const RECORDER_INFO* pRecorder, BYTE bSpeed, DWORD dwBlocks, BYTE bSectorMode,
                         BYTE bCloseFormat);
    void WriteTrackRecord(int bData, int nTrack, DWORD dwBlocks);
    void WriteErrorRecords(const CRecorderErrorList* pList);
    void WriteString(LPCTSTR lpsz) override;
    void WriteEndRecord();
    void Close() override;

    BOOL IsOpen() const { return m_bOpen; }

    // A new program run: the next successful Open empties the file again.
    static void ResetFirstOpen();

private:
    using CStdioFile::Open;
    int m_bOpen;
};
