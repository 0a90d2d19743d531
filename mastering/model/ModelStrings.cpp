// The texts of the layout model's messages, registered in the program's string table when the
// library loads.
#include "mastering/model/ModelStrings.h"

#include "platform/classlib/core/strtable.h"

namespace {

// Each row pairs a number from ModelIds.h with its text. The marks %1 and %2 are left in the text
// and are filled in by whoever formats the message, so a new wording must keep the marks its
// callers supply: the row for IDS_SOURCE_NOT_FOUND needs both, the one for IDS_INVALID_CD_IMAGE
// none. Adjacent literals join without a space, which is why the broken lines carry theirs inside
// the quotes.
const AFX_STRING_ENTRY kModelStrings[] = {
    {IDS_OUT_OF_MEMORY, "Out of memory."},
    {IDS_FAILED_CREATE_TREE, "Failed to create folder tree nodes."},
    {IDS_NON_D_CHARACTER, "At least one non-d-character is found in %1. Please use d-characters only."},
    {IDS_NON_A_CHARACTER, "At least one non-a-character is found in %1. Please use a-characters only."},
    {IDS_INVALID_ISO_DIRNAME, "Invalid ISO 9660 Level 1 compliant directory name:"},
    {IDS_INVALID_ISO_FILENAME, "Invalid ISO 9660 Level 1 compliant filename:"},
    {IDS_MIN_CHARS, "Please enter at minimum of %1 character(s). "},
    {IDS_MAX_DIR_LEVELS, "The number of levels in the directory hierarchy has been reached to the maximum of eight.  "
                         "Unable to add the directory %1."},
    {IDS_CANNOT_CREATE_FILE, "Cannot create file (or folder) %1."},
    {IDS_MAX_TRACKS, "Exceed maximum number (99) of tracks. Cannot add any more tracks."},
    {IDS_INVALID_CD_IMAGE, "Invalid CD image."},
    {IDS_SOURCE_NOT_FOUND,
     "Cannot find the file %1, which is the source file of %2.\nDo you wish to DELETE it from this CD image?"},
    {IDS_MAX_NODES, "The maximum number of files and folders (2,147,483,647) in a CD image is reached!  Unable to add "
                    "any more files or folders.\n"},
    {IDS_STEREO, "stereo"},
    {IDS_MONO, "mono"},
    {IDS_CANNOT_PLAY, "Cannot play the file %1.\n\n"},
    {IDS_CONFIRM_CANCEL, "Do you wish to CANCEL this operation?"},
    {IDS_READ_DENIED, "Read permission denied for the file %1, which is the source file of %2.\nDo you wish to "
                      "DELETE it from this CD image?"},
    {IDS_INVALID_FILENAME_83D, "The file name \"%1\" is invalid.\nA valid file name must be in 8.3 d-characters "
                               "format: maximum 8 d-characters in name and 3 d-characters in extension."},
    {IDS_INVALID_FILENAME_83, "The file name \"%1\" is invalid.\nA valid file name must be in 8.3 format: maximum 8 "
                              "characters in name and 3 characters in extension."},
    {IDS_CANNOT_IMPORT_SELF, "Cannot import the file %1. Cannot import the CD image file itself."},
    {IDS_MAX_CD_SIZE, "Warning:  The maximum CD size ( 74 min ) is already reached.\nDo you still want to continue "
                      "to add files?"},
    {IDS_FILE_TOO_LARGE, "Cannot add the file %1: it is 4 GB or larger, and a CD holds a file of at most 4 GB "
                         "less one byte."},
    {IDS_BAD_LAYOUT_NAME, "A file or folder name cannot be \".\" or \"..\", and cannot contain any of the following "
                          "characters:\n\\ / : * ? \" < > |"},
};

// Only the address of this variable matters: it is unique in the process and stands in for a
// module handle, so that the table is registered under a key of its own. Its value is not read.
char g_moduleTag;

// The object exists for the side effect of its constructor, which runs during static
// initialization. Code in other static initializers cannot count on the texts being there yet,
// since the order between source files is not fixed.
struct Registration {
    Registration()
    {
        // The row count comes from the array's size, so an added row is registered without a
        // change here.
        AfxRegisterStringTable(reinterpret_cast<HINSTANCE>(&g_moduleTag), kModelStrings,
                               sizeof kModelStrings / sizeof kModelStrings[0]);
    }
} g_registration;

} // namespace
