// The texts the class library shows by itself, for programs whose string table does not give them.
#include "platform/classlib/gui/src/wndimpl.h"

namespace {

// Supplies the library's messages and captions by id, letting the program's own strings win and
// falling back on a built-in table. VxLibraryString does the lookup, and VxLibraryFormat passes
// its result through AfxFormatStrings to put in one or two arguments. The table is constant and
// nothing is cached here, so the program's strings are asked again on each call. An id found in
// neither place gives an empty string rather than an error.
struct LibText {
    UINT id;
    const char* text;
};

// The order is free as long as an id appears once: the search stops at the first match, so a
// second row with the same id would not be reached. %1 and %2 mark the places for arguments, and &
// marks the access key of a button.
const LibText kTexts[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {AFX_IDS_HELPMODEMESSAGE, "Select an object on which to get Help"},
    {AFX_IDS_UNTITLED, "Untitled"},
    {AFX_IDS_SAVEFILE, "Save As"},
    {AFX_IDS_SAVEFILECOPY, "Save As"},
    {AFX_IDS_OPENFILE, "Open"},
    {AFX_IDS_ALLFILTER, "All Files (*.*)"},
    {AFX_IDS_UNNAMED_FILE, "an unnamed file"},
    {AFX_IDS_PROPSHT_CAPTION, "Properties for %1"},
    {AFX_IDS_PROPSHT_OK, "OK"},
    {AFX_IDS_PROPSHT_CANCEL, "Cancel"},
    {AFX_IDS_PROPSHT_APPLY, "&Apply"},
    {AFX_IDS_PROPSHT_HELP, "Help"},
    {AFX_IDS_PROPSHT_CLOSE, "Close"},
    {AFX_IDS_MSGBOX_OK, "OK"},
    {AFX_IDS_MSGBOX_CANCEL, "Cancel"},
    {AFX_IDS_MSGBOX_ABORT, "&Abort"},
    {AFX_IDS_MSGBOX_RETRY, "&Retry"},
    {AFX_IDS_MSGBOX_IGNORE, "&Ignore"},
    {AFX_IDS_MSGBOX_YES, "&Yes"},
    {AFX_IDS_MSGBOX_NO, "&No"},
    {AFX_IDS_MSGBOX_HELP, "&Help"},
    {AFX_IDS_MSGBOX_ERROR, "Error"},
    {AFX_IDS_MSGBOX_WARNING, "Warning"},
    {AFX_IDS_MSGBOX_QUESTION, "Question"},
    {AFX_IDS_MSGBOX_INFORMATION, "Information"},
    {AFX_IDS_HELP_TOPIC, "Help Topics"},
    {AFX_IDS_HELP_CAPTION, "Help"},
    {AFX_IDP_INVALID_FILENAME, "Invalid filename."},
    {AFX_IDP_FAILED_TO_OPEN_DOC, "Failed to open document."},
    {AFX_IDP_FAILED_TO_SAVE_DOC, "Failed to save document."},
    {AFX_IDP_ASK_TO_SAVE, "Save changes to %1?"},
    {AFX_IDP_FAILED_TO_CREATE_DOC, "Failed to create empty document."},
    {AFX_IDP_FILE_TOO_LARGE, "The file is too large to open."},
    {AFX_IDP_FAILED_TO_START_PRINT, "Could not start print job."},
    {AFX_IDP_FAILED_TO_LAUNCH_HELP, "Failed to launch help."},
    {AFX_IDP_INTERNAL_FAILURE, "Internal application error."},
    {AFX_IDP_COMMAND_FAILURE, "Command failed."},
    {AFX_IDP_FAILED_MEMORY_ALLOC, "Insufficient memory to perform operation."},
    {AFX_IDP_PARSE_INT, "Please enter an integer."},
    {AFX_IDP_PARSE_REAL, "Please enter a number."},
    {AFX_IDP_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {AFX_IDP_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {AFX_IDP_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
    {AFX_IDP_PARSE_RADIO_BUTTON, "Please select a button."},
    {AFX_IDP_PARSE_BYTE, "Please enter an integer between 0 and 255."},
    {AFX_IDP_PARSE_UINT, "Please enter a positive integer."},
    {AFX_IDP_PARSE_DATETIME, "Please enter a date and/or time."},
    {AFX_IDP_PARSE_CURRENCY, "Please enter a currency."},
    {AFX_IDP_FAILED_INVALID_FORMAT, "Unexpected file format."},
    {AFX_IDP_FAILED_INVALID_PATH, "%1\nCannot find this file.\nPlease verify that the correct path and file name are given."},
    {AFX_IDP_FAILED_DISK_FULL, "Destination disk drive is full."},
    {AFX_IDP_FAILED_ACCESS_READ, "Unable to read from %1, it is opened by someone else."},
    {AFX_IDP_FAILED_ACCESS_WRITE, "Unable to write to %1, it is read-only or opened by someone else."},
    {AFX_IDP_FAILED_IO_ERROR_READ, "An unexpected error occurred while reading %1."},
    {AFX_IDP_FAILED_IO_ERROR_WRITE, "An unexpected error occurred while writing %1."},
};

} // namespace

CString VxLibraryString(UINT id)
{
    CString s;
    // The program is asked first, so its string table can replace or translate a text below.
    if (AfxLookupString(id, s))
        return s;
    for (const LibText& t : kTexts)
        if (t.id == id)
            return CString(t.text);
    return CString();
}

// With "a.txt" and a null arg2, AFX_IDP_ASK_TO_SAVE gives "Save changes to a.txt?" when the
// built-in text is used.
CString VxLibraryFormat(UINT id, LPCSTR arg1, LPCSTR arg2)
{
    // A null argument becomes an empty string, so both array slots hold a valid pointer.
    LPCSTR args[2] = {arg1 ? arg1 : "", arg2 ? arg2 : ""};
    CString out;
    // The count depends on arg2 being null, not on its being empty: "" still counts as a second
    // argument.
    AfxFormatStrings(out, VxLibraryString(id), args, arg2 ? 2 : 1);
    return out;
}
