/*
 * Writes the copy log as plain text: Open either empties the file or adds to it, the write methods
 * append lines in the order they are called, and Close ends the log. Each write method tests
 * m_bOpened first, so without an open file nothing is written. The choice between emptying and
 * adding rests on g_firstOpen, which all CCopyLog objects of the process share.
 */
#include "copy/copylog.h"

#include "copy/copyerrors.h"
#include "platform/win32/wintime.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>

IMPLEMENT_DYNAMIC(CCopyLog, CStdioFile)

namespace {

// Whether a log has been opened yet in this run of the program.
bool g_firstOpen = true;

std::string Now()
{
    SYSTEMTIME t{};
    GetLocalTime(&t);
    char text[64];
    std::snprintf(text, sizeof text, "%02u/%02u/%02u %02u:%02u:%02u", t.wMonth, t.wDay, t.wYear % 100, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

const char* ModeText(BYTE mode)
{
    switch (mode) {
    case 1: return "Mode 1";
    case 2: return "Mode 2";
    case READER_TRACK_AUDIO_MODE: return "Audio";
    default: return "Unknown";
    }
}

} // namespace

CCopyLog::CCopyLog() : m_bOpened(0) {}

CCopyLog::~CCopyLog()
{
    Close();
}

void CCopyLog::StartNewRun()
{
    g_firstOpen = true;
}

int CCopyLog::Open(const char* path)
{
    struct stat st{};
    const bool exists = ::stat(path, &st) == 0;
    BOOL ok;
    // Later logs of the run keep the old text: modeNoTruncate stops modeCreate from emptying the
    // file, and SeekToEnd is needed because the file opens at its start, where new lines would
    // overwrite old ones.
    if (!g_firstOpen && exists) {
        ok = CStdioFile::Open(path, modeWrite | modeNoTruncate | modeCreate | typeText);
        if (ok)
            SeekToEnd();
    } else {
        ok = CStdioFile::Open(path, modeWrite | modeCreate | typeText);
    }
    if (!ok)
        return -1;
    m_bOpened = 1;
    // Cleared only after a successful open, so when the first try fails the next one still starts
    // the file afresh.
    g_firstOpen = false;
    return 0;
}

void CCopyLog::WriteLine(const char* text)
{
    if (m_bOpened)
        WriteString(text);
}

int CCopyLog::WriteHeader(int fromDrive, const READER_DISC_INFO* s, const char* imagePath, const SOURCE_INFO* reader,
                          const WRITER_INFO* writers, int writerCount)
{
    if (!m_bOpened)
        return -1;
    char line[512];
    std::snprintf(line, sizeof line, "== %s Start copying disc ==\n", Now().c_str());
    WriteString(line);
    WriteString("\nSource Info:\n");
    if (fromDrive && reader)
        std::snprintf(line, sizeof line, "CD Drive: %s %s (han:%d,id:%d,lun:%d)\n", reader->szVendor,
                      reader->szProduct, reader->bAdapter, reader->bTarget, reader->bLun);
    else
        std::snprintf(line, sizeof line, "Image File: %s\n", imagePath ? imagePath : "");
    WriteString(line);
    WriteString("Session\tTrack\tMode\tAddress\tLength (blocks)\n");
    // Sessions and tracks are both capped at the record's limits, so a larger count in the record
    // cannot run the loop past them.
    const int sessions = std::min<int>(s->bSessionEntries, READER_MAX_SESSIONS);
    int cursor = 0;
    for (int i = 0; i < std::min<int>(s->bTrackEntries, READER_MAX_TRACKS); ++i) {
        const READER_TRACK_ENTRY& t = s->tracks[i];
        // 0xAA is the lead-out's number in a CD table of contents, not a track to list.
        if (t.bTrack == 0xAA)
            continue;
        // Only a session's first track shows the session number. With sessions starting at tracks
        // 1 and 4, track 1 prints session 1 and moves the cursor on, tracks 2 and 3 leave the
        // column blank, and track 4 prints session 2. This needs both tables in the same order.
        if (cursor < sessions && t.bTrack == s->sessions[cursor].bFirstTrack) {
            std::snprintf(line, sizeof line, " %02d\t%02d\t%s\t%06lu\t%06lu \n", s->sessions[cursor].bSession, t.bTrack,
                          ModeText(t.bDataMode), static_cast<unsigned long>(t.dwStart),
                          static_cast<unsigned long>(t.dwLength));
            if (cursor + 1 < sessions)
                ++cursor;
        } else {
            std::snprintf(line, sizeof line, "   \t%02d\t%s\t%06lu\t%06lu \n", t.bTrack, ModeText(t.bDataMode),
                          static_cast<unsigned long>(t.dwStart), static_cast<unsigned long>(t.dwLength));
        }
        WriteString(line);
    }
    WriteString("\nTarget Info:\n");
    for (int i = 0; i < writerCount; ++i) {
        const WRITER_INFO& w = writers[i];
        std::snprintf(line, sizeof line, "CD Writer %d: %s (han:%d,id:%d,lun:%d), speed:%dX\n", i + 1, w.szModelName,
                      w.bAdapter, w.bTarget, w.bLun, w.nSpeed);
        WriteString(line);
    }
    return 0;
}

void CCopyLog::WriteErrors(const std::vector<WRITER_ERROR>& errors)
{
    if (!m_bOpened)
        return;
    for (const WRITER_ERROR& e : errors) {
        char line[512];
        const std::string sense = copyerr::WriterSenseLine(e.nDriverType, e.bSenseKey, e.bAsc);
        // The sense key is printed in decimal and the additional code in hex: key 3 with code 0x30
        // gives "(03/30)".
        std::snprintf(line, sizeof line, "Device (han:%d,id:%d,lun:%d): SCSI error (%02d/%02X) - %s", e.bAdapter,
                      e.bTarget, e.bLun, e.bSenseKey, e.bAsc, sense.c_str());
        std::string text = line;
        // Only the usual SCSI command lengths are dumped; with another length the line ends after
        // the sense text, and that length is never used to read cdb.
        if (e.bCdbLength == 6 || e.bCdbLength == 10 || e.bCdbLength == 12) {
            text += " - cdb:";
            for (int i = 0; i < e.bCdbLength; ++i) {
                char b[4];
                std::snprintf(b, sizeof b, i ? " %02X" : "%02X", e.cdb[i]);
                text += b;
            }
        }
        text += "\n";
        WriteString(text.c_str());
    }
}

void CCopyLog::WriteEnd()
{
    if (!m_bOpened)
        return;
    char line[128];
    std::snprintf(line, sizeof line, "== %s End copying disc ==\n\n", Now().c_str());
    WriteString(line);
}

void CCopyLog::Close()
{
    if (m_bOpened)
        CStdioFile::Close();
    // Clearing the flag lets the destructor call Close again after an explicit Close without
    // closing the file twice.
    m_bOpened = 0;
}
