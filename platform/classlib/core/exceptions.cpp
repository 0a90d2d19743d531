/*
 * Turns Windows error codes, C library errno values and archive causes into exception objects, and
 * those objects into text for the user. An errno value is first mapped to the Windows code for the
 * same failure and then to a cause; the throw helpers store the cause and, for files, the code
 * with the file name. A handler then asks for the message through GetErrorMessage, or has
 * ReportError show it through the one installed routine or on standard error. The handler ends
 * with Delete, which frees heap exceptions but leaves the shared static ones, so it has to be
 * called for both kinds and the object must not be used afterwards.
 */
#include "platform/classlib/core/exceptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// The second name has to be the direct base from the class declaration, since the run-time class
// tests follow this chain.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)
IMPLEMENT_DYNAMIC(CArchiveException, CException)

namespace {

// Shared by the whole process; null means that ReportError writes to standard error.
AFX_REPORT_ERROR_PROC g_pfnReportError = nullptr;

// Copies as much of the text as fits. nMaxError counts the terminator, so with nMaxError 5 "Disk
// full" becomes "Disk" plus the NUL. A cut text still gives TRUE; FALSE means only that there was
// no room to write to.
BOOL CopyMessage(const CString& text, LPTSTR lpszError, UINT nMaxError)
{
    // A zero size has to leave here, because nMaxError - 1 below is unsigned and would wrap to a
    // huge limit.
    if (!lpszError || nMaxError == 0)
        return FALSE;
    size_t n = static_cast<size_t>(text.GetLength());
    if (n > nMaxError - 1)
        n = nMaxError - 1;
    std::memcpy(lpszError, static_cast<LPCTSTR>(text), n);
    lpszError[n] = '\0';
    return TRUE;
}

// Keeps the sentences readable when no name was stored: "Access to an unnamed file was denied."
CString NameOrUnnamed(const CString& strFileName)
{
    if (strFileName.IsEmpty())
        return CString("an unnamed file");
    return strFileName;
}

} // namespace

// Has to be the handler's last use of the object, which may be gone on return. The static
// exceptions carry m_bAutoDelete FALSE, since deleting an object that did not come from new is
// undefined.
void CException::Delete()
{
    if (m_bAutoDelete)
        delete this;
}

// The base has no text: it empties the buffer and returns FALSE, which sends ReportError on to its
// nMessageID. CUserException overrides nothing and so behaves this way.
BOOL CException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    if (lpszError && nMaxError)
        *lpszError = '\0';
    return FALSE;
}

// Picks the text in three steps: the exception's own, then string table entry nMessageID, then a
// fixed sentence. The result is that of the installed routine, or 1 when there is none.
int CException::ReportError(UINT nType, UINT nMessageID)
{
    // The exception's own text is limited to 511 bytes here, so a message with a very long path
    // loses its end.
    char szMessage[512];
    UINT nHelp = 0;
    CString text;
    if (GetErrorMessage(szMessage, sizeof szMessage, &nHelp))
        text = szMessage;
    else if (nMessageID == 0 || !text.LoadString(nMessageID))
        text = "An unsupported operation was attempted.";
    // Without a help context from the exception, the message number serves as one. The overrides
    // in this file all set 0, so for them the routine receives nMessageID.
    if (!nHelp)
        nHelp = nMessageID;
    if (g_pfnReportError)
        return g_pfnReportError(text, nType, nHelp);
    std::fprintf(stderr, "%s\n", static_cast<LPCTSTR>(text));
    return 1;
}

// Returns the routine that was replaced so that a caller can put it back later; passing null goes
// back to standard error.
AFX_REPORT_ERROR_PROC AfxSetReportErrorRoutine(AFX_REPORT_ERROR_PROC pfn)
{
    AFX_REPORT_ERROR_PROC old = g_pfnReportError;
    g_pfnReportError = pfn;
    return old;
}

BOOL CMemoryException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    return CopyMessage("Out of memory.", lpszError, nMaxError);
}

BOOL CNotSupportedException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    return CopyMessage("An unsupported operation was attempted.", lpszError, nMaxError);
}

BOOL CResourceException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    return CopyMessage("A required resource was unavailable.", lpszError, nMaxError);
}

CFileException::CFileException(int cause, LONG lOsError, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_lOsError(lOsError), m_strFileName(lpszArchiveName)
{
}

// Several codes share one cause: 5, 19, 80, 82 and 183 all become accessDenied. Code that must
// tell "exists already" from "no permission" therefore has to look at m_lOsError, not at m_cause.
int CFileException::OsErrorToException(LONG lOsError)
{
    switch (lOsError) {
    case 0: return none;
    case 2: return fileNotFound;          // ERROR_FILE_NOT_FOUND
    case 3: return badPath;               // ERROR_PATH_NOT_FOUND
    case 4: return tooManyOpenFiles;      // ERROR_TOO_MANY_OPEN_FILES
    case 5: return accessDenied;          // ERROR_ACCESS_DENIED
    case 6: return invalidFile;           // ERROR_INVALID_HANDLE
    case 15: return badPath;              // ERROR_INVALID_DRIVE
    case 16: return removeCurrentDir;     // ERROR_CURRENT_DIRECTORY
    case 18: return directoryFull;        // ERROR_NO_MORE_FILES
    case 19: return accessDenied;         // ERROR_WRITE_PROTECT
    case 23: return hardIO;               // ERROR_CRC
    case 25: return badSeek;              // ERROR_SEEK
    case 29: return hardIO;               // ERROR_WRITE_FAULT
    case 30: return hardIO;               // ERROR_READ_FAULT
    case 31: return hardIO;               // ERROR_GEN_FAILURE
    case 32: return sharingViolation;     // ERROR_SHARING_VIOLATION
    case 33: return lockViolation;        // ERROR_LOCK_VIOLATION
    case 38: return endOfFile;            // ERROR_HANDLE_EOF
    case 39: return diskFull;             // ERROR_HANDLE_DISK_FULL
    case 80: return accessDenied;         // ERROR_FILE_EXISTS
    case 82: return accessDenied;         // ERROR_CANNOT_MAKE
    case 87: return generic;              // ERROR_INVALID_PARAMETER
    case 112: return diskFull;            // ERROR_DISK_FULL
    case 123: return badPath;             // ERROR_INVALID_NAME
    case 131: return badSeek;             // ERROR_NEGATIVE_SEEK
    case 161: return badPath;             // ERROR_BAD_PATHNAME
    case 183: return accessDenied;        // ERROR_ALREADY_EXISTS
    case 206: return badPath;             // ERROR_FILENAME_EXCED_RANGE
    case 1117: return hardIO;             // ERROR_IO_DEVICE
    // An unlisted code is not an error of its own; for instance 8, which ErrnoToOsError gives for
    // ENOMEM, ends up here as generic.
    default: return generic;
    }
}

// Gives one Windows code for each errno value, so that callers can compare m_lOsError as they
// would on Windows. ENOSPC, EFBIG and EDQUOT, for example, all give 112.
LONG CFileException::ErrnoToOsError(int nErrno)
{
    switch (nErrno) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EROFS: return 19;
    case ESPIPE: return 25;
    case EBUSY:
    case ETXTBSY: return 32;
    case EAGAIN: return 33;
    case EEXIST: return 80;
    case EINVAL: return 87;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return 112;
    case ENAMETOOLONG: return 206;
    case ELOOP: return 1921;              // ERROR_CANT_RESOLVE_FILENAME
    case EIO: return 1117;
    // An unlisted errno becomes 31, which OsErrorToException turns into hardIO and not into
    // generic.
    default: return 31;                   // ERROR_GEN_FAILURE
    }
}

int CFileException::ErrnoToException(int nErrno)
{
    // Handled apart because its code 1921 is not in the table of OsErrorToException and would come
    // out as generic.
    if (nErrno == ELOOP)
        return badPath;
    return OsErrorToException(ErrnoToOsError(nErrno));
}

// Does nothing for 0, so a caller can pass on a result without testing it first.
void CFileException::ThrowOsError(LONG lOsError, LPCTSTR lpszFileName)
{
    if (lOsError != 0)
        AfxThrowFileException(OsErrorToException(lOsError), lOsError, lpszFileName);
}

// Takes the errno value as an argument and does not read errno itself, so the caller has to save
// it before another call changes it. Cause and Windows code both come from this one value: ENOENT
// gives fileNotFound and 2.
void CFileException::ThrowErrno(int nErrno, LPCTSTR lpszFileName)
{
    if (nErrno != 0)
        AfxThrowFileException(ErrnoToException(nErrno), ErrnoToOsError(nErrno), lpszFileName);
}

// Builds the sentence from m_cause alone; m_lOsError does not appear in it. The generic cause has
// no case and takes the default. The result is FALSE only when the caller gave no buffer.
BOOL CFileException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    CString name = NameOrUnnamed(m_strFileName);
    CString text;
    switch (m_cause) {
    case none: text = "No error occurred."; break;
    case fileNotFound: text.Format("%s was not found.", (LPCTSTR)name); break;
    case badPath: text.Format("%s contains an invalid path.", (LPCTSTR)name); break;
    case tooManyOpenFiles: text.Format("%s could not be opened because there are too many open files.", (LPCTSTR)name); break;
    case accessDenied: text.Format("Access to %s was denied.", (LPCTSTR)name); break;
    case invalidFile: text.Format("An invalid file handle was associated with %s.", (LPCTSTR)name); break;
    case removeCurrentDir: text.Format("%s could not be removed because it is the current directory.", (LPCTSTR)name); break;
    case directoryFull: text.Format("%s could not be created because the directory is full.", (LPCTSTR)name); break;
    case badSeek: text.Format("Seek failed on %s.", (LPCTSTR)name); break;
    case hardIO: text.Format("A hardware I/O error was reported while accessing %s.", (LPCTSTR)name); break;
    case sharingViolation: text.Format("A sharing violation occurred while accessing %s.", (LPCTSTR)name); break;
    case lockViolation: text.Format("A locking violation occurred while accessing %s.", (LPCTSTR)name); break;
    case diskFull: text.Format("Disk full while accessing %s.", (LPCTSTR)name); break;
    case endOfFile: text.Format("An attempt was made to access %s past its end.", (LPCTSTR)name); break;
    default: text.Format("An unexpected error occurred while accessing %s.", (LPCTSTR)name); break;
    }
    return CopyMessage(text, lpszError, nMaxError);
}

CArchiveException::CArchiveException(int cause, LPCTSTR lpszArchiveName)
    : m_cause(cause), m_strFileName(lpszArchiveName)
{
}

// The cause numbers belong to this class and differ from those of CFileException: 3 is endOfFile
// here but badPath there. A cause must not be passed from one class to the other.
BOOL CArchiveException::GetErrorMessage(LPTSTR lpszError, UINT nMaxError, UINT* pnHelpContext)
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    CString name = NameOrUnnamed(m_strFileName);
    CString text;
    switch (m_cause) {
    case none: text = "No error occurred."; break;
    case readOnly: text.Format("Tried to write to %s, which was opened for reading.", (LPCTSTR)name); break;
    case endOfFile: text.Format("Unexpected end of file while reading %s.", (LPCTSTR)name); break;
    case writeOnly: text.Format("Tried to read from %s, which was opened for writing.", (LPCTSTR)name); break;
    case badIndex: text.Format("%s has a bad format.", (LPCTSTR)name); break;
    case badClass: text.Format("%s contains an unexpected object.", (LPCTSTR)name); break;
    case badSchema: text.Format("%s contains an incorrect schema.", (LPCTSTR)name); break;
    default: text.Format("An unexpected error occurred while reading %s.", (LPCTSTR)name); break;
    }
    return CopyMessage(text, lpszError, nMaxError);
}

void AfxThrowMemoryException()
{
    // Shared and never freed: throwing must not need memory.
    static CMemoryException s_memoryException(FALSE);
    throw &s_memoryException;
}

// One static object serves every throw, so handlers must not keep changes in it; FALSE makes
// Delete leave it alone.
void AfxThrowNotSupportedException()
{
    static CNotSupportedException s_notSupported(FALSE);
    throw &s_notSupported;
}

// Allocated anew for each throw with m_bAutoDelete TRUE, so the handler's Delete frees it.
void AfxThrowUserException()
{
    throw new CUserException;
}

void AfxThrowResourceException()
{
    static CResourceException s_resourceException;
    // The class has only a default constructor, which sets the flag to TRUE. It has to be cleared
    // before the throw, or the handler's Delete would delete a static object.
    s_resourceException.m_bAutoDelete = FALSE;
    throw &s_resourceException;
}

// Carries data of the single failure, so each throw needs its own heap object and the handler owns
// it.
void AfxThrowFileException(int cause, LONG lOsError, LPCTSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AfxThrowArchiveException(int cause, LPCTSTR lpszArchiveName)
{
    throw new CArchiveException(cause, lpszArchiveName);
}
