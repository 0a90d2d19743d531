// Copying the source disc into an image file, and the temporary image of a copy through the
// hard disk: made exclusively in a folder of its own, its free space counted in 64 bits.
#pragma once

#include "copy/copytypes.h"

#include <functional>
#include <string>

class CFileCDImage;
class CReader;

// After every piece of a track's own blocks: the track number, the blocks done in the track
// and its length, the blocks done in the disc (gaps counted); false stops with 110.
using ImageProgress = std::function<bool(int track, DWORD doneInTrack, DWORD trackLength, DWORD doneInDisc)>;

// The table of contents and then, for every track entry, the gap after the track before it and
// the track's own blocks, as the reader delivers them. The file is open for writing at its
// start. Answers 0, 110, 122 (a read failed) or 126 (the reader refused a block size); file
// errors come as the file class's exceptions. The reader's block size is reset at the end.
int CopyCDToImageFile(CReader& reader, READER_DISC_INFO* source, CFileCDImage& file, void* buffer,
                      DWORD bufferLength, bool subcodeMode, const ImageProgress& progress);

// The bytes free to the user on the file system that holds the path, or -1 when that cannot
// be read.
LONGLONG FreeDiskSpace(const std::string& path);

// The temporary image of a copy through the hard disk: "~ORVFERW.FRW" in a folder of its own
// (readable by the user alone) made in tempDir (the current folder when empty), created
// exclusively and without following a link. The file is open for writing on success.
class CTempImage {
public:
    CTempImage() = default;
    ~CTempImage();
    CTempImage(const CTempImage&) = delete;
    CTempImage& operator=(const CTempImage&) = delete;

    bool Create(const std::string& tempDir, CFileCDImage& file);
    const std::string& Path() const { return m_path; }
    // Removes the file and its folder.
    void Remove();

private:
    std::string m_folder;
    std::string m_path;
};

#define TEMP_IMAGE_NAME "~ORVFERW.FRW"
