// The copy log: when it started, the source with its session and track table, the writers and
// their speed, every SCSI error a writer reported, and when it ended. The first copy of a run
// starts the file afresh; later copies of the run add to it.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/core/file.h"

#include <vector>

class CCopyLog : public CStdioFile {
    DECLARE_DYNAMIC(CCopyLog)
public:
    CCopyLog();
    ~CCopyLog() override;

    // 0 when the file is open, -1 when it could not be opened (every write is skipped then).
    int Open(const char* path);
    // 0, or -1 when the log is not open. From a drive the reader and its address are named,
    // from an image the file; then the track table and the writers of the set.
    int WriteHeader(int fromDrive, const READER_DISC_INFO* source, const char* imagePath, const SOURCE_INFO* reader,
                    const WRITER_INFO* writers, int writerCount);
    void WriteErrors(const std::vector<WRITER_ERROR>& errors);
    void WriteLine(const char* text);
    void WriteEnd();
    void Close() override;

    int IsOpened() const { return m_bOpened; }
    // A new run of the program: the next log starts afresh (tests).
    static void StartNewRun();

private:
    int m_bOpened;
};
