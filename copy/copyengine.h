// One pass of a copy: the source disc, read from the source reader or from an image file, written
// to every writer of the set at once, disc-at-once or track-at-once. Each writer gets what its
// own family takes: its cue sheet, its block sizes and sector layout, its byte order of audio.
// A set that cannot all be written the chosen way is refused before anything is written.
#pragma once

#include "copy/copytypes.h"

#include <string>

class CFileCDImage;
class CReader;
class CRecorder;

// What a pass shows while it runs: the copy progress dialog implements it.
class CCopyProgress {
public:
    virtual ~CCopyProgress() = default;
    // The source, the recording settings and the writer rows, before anything is written.
    virtual void SetupInfo(const READER_DISC_INFO* source, int speed, int simulate) = 0;
    // 110 once Cancel was pressed, else 0; takes the few messages a pass lets through.
    virtual int UpdateProgress(DWORD done, DWORD total, int simulate) = 0;
    // The two status lines (line 0 above line 1).
    virtual void SetStatusText(int line, const std::string& text) = 0;
    // The estimated remaining time, from the blocks still to write.
    virtual void SetRemainingBlocks(DWORD blocks, int speed) = 0;
};

// The writing time of a number of blocks at nX: "%02u:%02u:%02u".
std::string FormatWritingTime(DWORD blocks, int speed);

// Helpers of the passes.
BYTE ToBCD(BYTE n);
// Per raw sector the 2332 bytes after the header when its subheader says Form 2, else 2056.
// Returns the bytes written.
DWORD ExtractXAForm(const void* sectors, void* out, WORD count);
// From each raw sector the blockSize bytes (2048, 2332 or 2336) that follow the header.
DWORD ExtractUserData(const void* sectors, void* out, WORD blockSize, WORD count);
// 1 when the disc has one track, or every track after the first is audio and the first is a
// Mode 1, Mode 2 or audio track.
int AllLaterTracksAudio(const READER_DISC_INFO* source);

class CCopyEngine {
public:
    CCopyEngine(CRecorder& writers, CReader& reader, CCopyProgress& progress);

    // The application's CD+G flag: audio read and written in 2448-byte blocks.
    void SetSubcodeMode(bool on) { m_bSubcodeMode = on; }

    int CopyFromCD(READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer, DWORD bufferLength,
                   int writeMethod);
    int CopyFromImage(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate, int finalize,
                      void* buffer, DWORD bufferLength, int writeMethod);

    int CopyCDDiscAtOnce(READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
                         DWORD bufferLength);
    int CopyImageDiscAtOnce(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate, int finalize,
                            void* buffer, DWORD bufferLength);
    int CopyCDTrackAtOnce(READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
                          DWORD bufferLength);
    int CopyImageTrackAtOnce(CFileCDImage* image, READER_DISC_INFO* source, int speed, int simulate, int finalize,
                             void* buffer, DWORD bufferLength);

    // The cue sheet of a driver type's layout (Sony 1-2, the others the Yamaha layout) into a
    // zero-filled buffer of CueSheetBytes; the length word comes back shortened by the entries
    // left out. The Yamaha layout moves 150 blocks in the record where a later audio track has
    // no pre-gap (done once: the record keeps it).
    static void BuildCueSheet(BYTE* cue, WORD* length, int driverType, READER_DISC_INFO* source, bool subcodeMode);
    static WORD CueSheetBytes(int driverType, const READER_DISC_INFO* source);
    // Whether a writer of this type is sent the disc-at-once pre-gaps by the host (the Yamaha
    // cue sheet layout), rather than making them itself (the Sony one).
    static bool HostSendsPregaps(int driverType);

private:
    class Source;
    class CDSource;
    class ImageSource;

    int DiscAtOnce(Source& src, READER_DISC_INFO* source, int speed, int simulate, void* buffer, DWORD bufferLength);
    int TrackAtOnce(Source& src, READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
                    DWORD bufferLength);
    int Choose(Source& src, READER_DISC_INFO* source, int speed, int simulate, int finalize, void* buffer,
               DWORD bufferLength, int writeMethod);
    void ShowPieceProgress(DWORD piece, DWORD doneInTrack, DWORD trackLength, DWORD donePass, DWORD total,
                           int simulate, int speed, bool last);

    CRecorder& m_writers;
    CReader& m_reader;
    CCopyProgress& m_progress;
    bool m_bSubcodeMode;
};
