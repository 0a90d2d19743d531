// Messages of the data track code: the string table number of each (also its help context) and
// its text.
#pragma once

#define IDS_VALIDATING_CD_IMAGE 65
#define IDS_CANNOT_FIND_FILE 73
#define IDS_FAILED_OPEN_SOURCE 167
#define IDS_VOLUME_TOO_SMALL 296
#define IDS_DATA_TRACK_TOO_SMALL 297
#define IDS_AUDIO_TRACK_TOO_SMALL 298
#define IDS_NO_IMAGE_FILE 573
// Texts of this program that the older releases did not have.
#define IDS_NAME_TOO_LONG_FOR_CD 9401
#define IDS_IMAGE_OVER_SOURCE 9402
#define IDS_FILE_TOO_LARGE_FOR_CD 9403
#define IDS_TOO_MANY_FOLDERS 9404
#define IDS_ROMEO_NAMES 9405

constexpr char kTextValidatingCDImage[] = "Validating CD Image";
constexpr char kTextCannotFindFile[] = "Cannot find the file \"%1\".";
constexpr char kTextFailedOpenSource[] = "Failed to open the source file \"%1\".";
constexpr char kTextVolumeTooSmall[] =
    "The data volume size of this CD image is too small.\nThe minimum volume size is 300 blocks.";
constexpr char kTextDataTrackTooSmall[] =
    "The data track %1 (%2 blocks) is too small. The minimum track size is 300 blocks.\nYou should make more "
    "free disk space in TEMP directory, and try again.";
constexpr char kTextAudioTrackTooSmall[] =
    "The audio track %1 (%2 blocks) is too small. The minimum track size is 300 blocks.";
constexpr char kTextNoImageFile[] = "No real CD image file is selected.";
constexpr char kTextImageReadDenied[] = "Read permission denied for the image file ";
constexpr char kTextInsufficientDiskSpace[] = "Insufficient disk space.";
constexpr char kTextFileSizeChanged[] = "File size chanaged in %1";
constexpr char kTextOutOfMemory[] = "Out of memory.";
constexpr char kTextFileIOError[] = "File IO error!";
constexpr char kTextCreatingImage[] = "Creating Real CD Image";

constexpr char kTextNameTooLongForCD[] =
    "The name of \"%1\" is too long to be recorded on a CD (%2 characters at most). Please rename it.";
constexpr char kTextImageOverSource[] =
    "The image file \"%1\" is a source file of this CD image or its project file. Please choose another "
    "file name.";
constexpr char kTextFileTooLargeForCD[] =
    "The file \"%1\" is 4 GB or larger and cannot be recorded on a CD. Please remove it from the CD image.";
constexpr char kTextTooManyFolders[] =
    "This CD image has more than 65535 folders, which a CD cannot record. Please remove some of them.";
constexpr char kTextRomeoNames[] =
    "Romeo file names cannot be written. Please choose ISO 9660, MS-DOS or Joliet file names in the options.";
constexpr char kTextRomeoMessage[] = "ROMEO: not implemented";
// The copy and move of a node inside a real image file: the operation's name, then this.
constexpr char kTextImageOperationMissing[] = "(): not implemented yet";

// Minimum size of a data volume, a data track and an audio track.
constexpr unsigned long kMinimumTrackBlocks = 300;

// Shows one of the messages above, with %1 and %2 replaced; returns the button pressed.
int IsoMessageBox(UINT nID, const char* pszText, UINT nType, const char* psz1 = nullptr,
                  const char* psz2 = nullptr);
