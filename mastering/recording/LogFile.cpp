/*
 * Writes the text log of disc recordings, with start, track, error and end records. The caller
 * opens the log, writes its records in order and closes it; writes without an open log are
 * dropped, so a run with logging off can make the same calls. A flag shared by all log objects
 * decides whether an open empties the file or appends to it.
 */
#include "mastering/recording/LogFile.h"

#include "mastering/model/VexmaraSettings.h"
#include "platform/win32/wintime.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Cleared only by a successful open: if the first open fails, the next one still empties the file.
std::atomic<int> g_bFirstOpen{1};

CString TimeText()
{
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear % 100, t.wHour,
                  t.wMinute, t.wSecond);
    return CString(text);
}

} // namespace

CLogFile::CLogFile() : m_bOpen(0)
{
}

// Abort is used instead of Close because it does not throw when closing fails, which a destructor
// must not do.
CLogFile::~CLogFile()
{
    if (m_bOpen)
        Abort();
}

void CLogFile::ResetFirstOpen()
{
    g_bFirstOpen = 1;
}

int CLogFile::Open()
{
    CVEXMARASettings* settings = GetVexmaraSettings();
    const CString name = settings ? settings->GetLogFileName() : CString("ERROR.LOG");
    if (m_bOpen)
        Close();
    struct stat st;
    const bool append = !g_bFirstOpen && ::stat(name, &st) == 0;
    // With modeNoTruncate, modeCreate keeps the text of an existing file; without it the file
    // starts empty. A file that was removed between two recordings is simply created again.
    const UINT flags = CFile::modeWrite | CFile::typeText | CFile::modeCreate | (append ? CFile::modeNoTruncate : 0);
    if (!CStdioFile::Open(name, flags)) {
        m_bOpen = 0;
        return -1;
    }
    if (append) {
        // Every write goes to the end, as a stream opened for appending does.
        const int fl = ::fcntl(m_hFile, F_GETFL);
        if (fl != -1)
            ::fcntl(m_hFile, F_SETFL, fl | O_APPEND);
        SeekToEnd();
    }
    m_bOpen = 1;
    g_bFirstOpen = 0;
    return 0;
}

void CLogFile::WriteString(LPCTSTR lpsz)
{
    if (m_bOpen && lpsz)
        CStdioFile::WriteString(lpsz);
}

int CLogFile::WriteStartRecord(const RECORDER_INFO* pRecorder, BYTE bSpeed, DWORD dwBlocks, BYTE bSectorMode,
                               BYTE bCloseFormat)
{
    if (!m_bOpen || !pRecorder)
        return -1;
    char text[400];
    std::snprintf(text, sizeof text, "== %s Start making disc ==\nSpeed:%d - Device:%s (han:%d,id:%d,lun:%d)\n",
                  static_cast<LPCSTR>(TimeText()), bSpeed, pRecorder->modelName, pRecorder->adapter, pRecorder->target,
                  pRecorder->lun);
    WriteString(text);
    WriteString("Data sector format: ");
    // Close format 0 is tested before the sector mode, so an audio run is logged as CD-DA whatever
    // sector mode the layout holds.
    if (bCloseFormat == 0)
        WriteString("CD-DA\n");
    else if (bSectorMode == 2)
        WriteString("CD-ROM XA Mode 2 Form 1\n");
    else
        WriteString("CD-ROM Mode 1\n");
    WriteString("Close session as: ");
    static const char* const kFormats[] = {"CD-DA\n", "CD-ROM\n", "CD-ROM XA Mode 1\n", "CD-ROM XA Mode 2\n",
                                           "CD-I\n"};
    if (bCloseFormat < 5)
        WriteString(kFormats[bCloseFormat]);
    std::snprintf(text, sizeof text, "Writing session - %lu blocks\n", static_cast<unsigned long>(dwBlocks));
    WriteString(text);
    // Speeds 2, 4 and 6 select columns 1, 2 and 3 of the recorder's buffer size tables; other
    // speeds select column 0.
    const int column = bSpeed == 2 ? 1 : bSpeed == 4 ? 2 : bSpeed == 6 ? 3 : 0;
    std::snprintf(text, sizeof text, "Read size=%u, write size=%u\n", pRecorder->readBufferSize[column],
                  pRecorder->writeBufferSize[column]);
    WriteString(text);
    return 0;
}

void CLogFile::WriteTrackRecord(int bData, int nTrack, DWORD dwBlocks)
{
    char text[80];
    std::snprintf(text, sizeof text, "Writing %s track %d - %lu blocks\n", bData ? "data" : "audio", nTrack,
                  static_cast<unsigned long>(dwBlocks));
    WriteString(text);
}

void CLogFile::WriteErrorRecords(const CRecorderErrorList* pList)
{
    if (!pList)
        return;
    for (const RECORDER_ERROR& e : pList->Snapshot()) {
        CString line = CRecorder::FormatErrorLine(e);
        line += "\n";
        WriteString(line);
    }
}

void CLogFile::WriteEndRecord()
{
    char text[96];
    std::snprintf(text, sizeof text, "== %s End making disc ==\n\n", static_cast<LPCSTR>(TimeText()));
    WriteString(text);
}

// May be called on a log that was never opened or is already closed, as the runs do at their end.
void CLogFile::Close()
{
    if (m_bOpen)
        CStdioFile::Close();
    m_bOpen = 0;
}
