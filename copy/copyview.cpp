/*
 * Hosts the property sheet in the view and carries out the commands on it, above all the copy.
 * OnCopy checks the drives and the source, asks for the options and takes one of three routes:
 * image to writers, CD to writers (directly or through a temporary image), or CD to image. Both
 * writer routes meet in RunCopies, which makes one or two passes per copy through OnePass and
 * reports each copy with ShowResult. The disc record is filled before the options are asked for
 * and handed down, and CheckTaoFallback may change it before anything is written. The number of
 * copies and the application's CD+G flag are set by OnCopy and read further down, so the helpers
 * depend on it having run.
 */
#include "copy/copyview.h"

#include "copy/copyapp.h"
#include "copy/copydoc.h"
#include "copy/copyengine.h"
#include "copy/copyerrors.h"
#include "copy/copylog.h"
#include "copy/copyprogressdlg.h"
#include "copy/imagefile.h"
#include "copy/imageflow.h"
#include "copy/resource.h"
#include "copy/smalldlgs.h"
#include "copy/speedtest.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"

#include <functional>
#include <memory>
#include <vector>

IMPLEMENT_DYNAMIC(CAllControlsSheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CAllControlsSheet, CPropertySheet)
END_MESSAGE_MAP()

CAllControlsSheet::CAllControlsSheet(CWnd* pParent) : CPropertySheet("ORV Tresmarl", pParent)
{
    AddPage(&m_copyPage);
    AddPage(&m_generalPage);
}

CAllControlsSheet::~CAllControlsSheet() = default;

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFerrowView, CScrollView)

BEGIN_MESSAGE_MAP(CFerrowView, CScrollView)
    ON_WM_CREATE()
    ON_WM_DESTROY()
    ON_COMMAND(ID_TARGET_COPY, OnCopy)
    ON_COMMAND(ID_SOURCE_RESCAN, OnRescan)
    ON_COMMAND(ID_SOURCE_CD_INFO, OnCDInfo)
    ON_COMMAND(ID_TARGET_EJECT, OnEject)
    ON_COMMAND(ID_SOURCE_TEST_SPEED, OnTestSpeed)
END_MESSAGE_MAP()

namespace {

// The auto-insert question stopped a copy in this run: every later copy stops too.
bool g_bAutoInsertStopped = false;

// The transfer buffer of a flow, zero-filled and kept in memory while the flow runs.
class TransferBuffer {
public:
    // The vector is never resized afterwards, so the destructor unlocks the same address and size
    // that were locked here.
    TransferBuffer() : m_bytes(COPY_BUFFER_BYTES, 0) { VirtualLock(m_bytes.data(), m_bytes.size()); }
    ~TransferBuffer() { VirtualUnlock(m_bytes.data(), m_bytes.size()); }
    BYTE* data() { return m_bytes.data(); }

private:
    std::vector<BYTE> m_bytes;
};

// The process's priority class, raised for a pass and put back afterwards.
class HighPriority {
public:
    // The class found at construction is the one put back, however often Raise and Restore are
    // called. The destructor restores it too, which covers an exception thrown in the middle of a
    // pass.
    HighPriority() : m_old(GetPriorityClass(GetCurrentProcess())) {}
    void Raise() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }
    void Restore() { SetPriorityClass(GetCurrentProcess(), m_old); }
    ~HighPriority() { Restore(); }

private:
    DWORD m_old;
};

int Message(UINT nIDS, UINT nType = MB_OK) { return AfxMessageBox(nIDS, nType); }

// The one handler of a routine: a file failure says "File I/O error." (105), running out of
// memory "Out of memory." (100), a user exception ends it without a word (110).
int Guarded(const std::function<int()>& body)
{
    // The library's exceptions are thrown as pointers, and the handler that ends one has to delete
    // it. Types not listed here pass through to the caller. The message is shown here, so a caller
    // only has to clean up by the returned code.
    try {
        return body();
    } catch (CUserException* e) {
        e->Delete();
        return COPY_CANCELLED;
    } catch (CFileException* e) {
        e->Delete();
        Message(IDS_FILE_IO_ERROR);
        return COPY_IMAGE_ERROR;
    } catch (CMemoryException* e) {
        e->Delete();
        Message(IDS_OUT_OF_MEMORY);
        return COPY_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        Message(IDS_OUT_OF_MEMORY);
        return COPY_OUT_OF_MEMORY;
    }
}

bool IsAudio(const READER_TRACK_ENTRY& t) { return t.bDataMode == READER_TRACK_AUDIO_MODE; }

} // namespace

CFerrowView::CFerrowView() = default;
CFerrowView::~CFerrowView() = default;

CFerrowDoc* CFerrowView::GetDocument() const { return static_cast<CFerrowDoc*>(m_pDocument); }

int CFerrowView::OnCreate(LPCREATESTRUCT lpcs)
{
    // The base class must have created the window before the sheet can become its child. Returning
    // -1 makes the creation of the view fail.
    if (CScrollView::OnCreate(lpcs) == -1)
        return -1;
    m_pSheet = new CAllControlsSheet(this);
    if (!m_pSheet->Create(this, WS_CHILD | WS_VISIBLE | WS_SYSMENU, WS_EX_CONTEXTHELP))
        return -1;
    return 0;
}

void CFerrowView::OnDestroy()
{
    if (m_pSheet) {
        // The sheet's window has to go before its object is deleted. The pointer is cleared so
        // that a second call finds nothing to do.
        m_pSheet->DestroyWindow();
        delete m_pSheet;
        m_pSheet = nullptr;
    }
    CScrollView::OnDestroy();
}

void CFerrowView::OnInitialUpdate()
{
    CScrollView::OnInitialUpdate();
    // The frame fits the sheet exactly: the window has no sizing border.
    CRect rc;
    // The sheet's size becomes the scroll size, and ResizeParentToFit then sizes the frame from
    // it; FALSE lets the frame grow as well as shrink. The layout is recalculated first so that
    // the frame's bars have their places when the size is worked out.
    m_pSheet->GetClientRect(&rc);
    SetScrollSizes(MM_TEXT, CSize(rc.Width(), rc.Height()));
    GetParentFrame()->RecalcLayout();
    ResizeParentToFit(FALSE);
    m_pSheet->MoveWindow(&rc);
}

void CFerrowView::OnDraw(CDC*) {}

// ---------------------------------------------------------------------------------------------
// The Copy command

void CFerrowView::OnCopy()
{
    CFerrowApp* app = FerrowApp();
    CCopyPage& page = m_pSheet->m_copyPage;
    m_pSheet->m_generalPage.StoreEditedPaths();
    // Both values are set anew for each command, since RunCopies, OnePass and CopyCDToImage read
    // them and would otherwise follow the last copy.
    m_nCopies = 1;
    app->m_bCDGSource = 0;
    auto record = std::make_unique<READER_DISC_INFO>();
    try {
        // A property page gets its window when it is first shown; without one there are no
        // controls to read the source and target from.
        if (!page.GetSafeHwnd())
            return;
        CCopyOptionsDlg options(this);
        options.m_nCopies = 1;
        // The options of this copy; the view keeps the copies and the stop-on-error choice.
        auto runOptions = [&] {
            // The dialog starts with the flag as it stands, which is 1 after an image with
            // 2448-byte audio tracks. The drive route later takes the dialog's answer back into
            // the application; the image route keeps what the image says.
            options.m_bCDG = app->m_bCDGSource;
            if (options.DoModal() != IDOK)
                return false;
            m_nCopies = options.m_nCopies;
            m_bStopOnError = options.m_bStopOnError;
            return true;
        };
        if (page.TargetIsWriters()) {
            // Once a copy has been stopped here, the first test is enough and the drives are not
            // asked again.
            if (g_bAutoInsertStopped || app->m_recorder.GetAutoInsertAll() || app->m_reader.GetSourceAutoInsert()) {
                if (Message(IDS_AUTO_INSERT_ON, MB_YESNO) == IDYES) {
                    app->m_recorder.SetAutoInsertAll(0);
                    app->m_reader.SetSourceAutoInsert(0);
                    Message(IDS_RESTART_SYSTEM);
                }
                // Set for either answer: even after Yes has switched auto-insert off, copies to
                // writers stay stopped until the program is started again.
                g_bAutoInsertStopped = true;
                return;
            }
            // Errors and failed marks of an earlier command are cleared first. OnePass counts the
            // failed writers after its pass, and an old mark could turn a good copy into a failed
            // one.
            app->m_recorder.ClearErrors();
            app->m_recorder.SetFailedAll(0);
            if (!CheckWritersReady())
                return;
            options.m_pSource = record.get();
            options.m_bSourceIsDrive = page.SourceIsDrive();
            options.m_bTargetIsWriters = TRUE;
            if (!page.SourceIsDrive()) {
                const CString path = page.GetSourceImagePath();
                if (path.IsEmpty()) {
                    Message(IDS_NO_SOURCE_IMAGE);
                    return;
                }
                {
                    // Opened here just to read the table of contents for the checks and the
                    // options dialog. CopyImageToWriters opens the file again by its path, so this
                    // object is closed and gone before that.
                    CFileCDImage image;
                    CFileException error;
                    if (!image.Open(path, CFile::modeRead | CFile::typeBinary, &error))
                        AfxThrowFileException(error.m_cause, error.m_lOsError, path);
                    if (!image.CheckSignature()) {
                        image.Close();
                        Message(IDS_UNKNOWN_IMAGE);
                        return;
                    }
                    if (!image.ReadTOC(record.get()))
                        AfxThrowFileException(CFileException::endOfFile, -1, path);
                    image.Close();
                }
                if (record->bSessions > 1) {
                    Message(IDS_MULTISESSION);
                    return;
                }
                if (record->bKind == 0) {
                    // The count comes from the image file, so the array size limits the loop as
                    // well.
                    for (int i = 0; i < record->bTrackEntries && i < READER_MAX_TRACKS; ++i) {
                        const READER_TRACK_ENTRY& t = record->tracks[i];
                        // Looks for one audio track with 2448-byte blocks, the size CopyCDToImage
                        // gives audio tracks when the CD+G flag is set. The 0xAA entry is the
                        // lead-out, not a track.
                        if (t.bTrack == 0xAA || !IsAudio(t) || t.wSectorSize != 2448)
                            continue;
                        app->m_bCDGSource = 1;
                        // The first writer's driver type decides for the whole set. Types 3 and 4
                        // are the two Yamaha recorders; with any other type such an image is
                        // refused before the options are asked for.
                        const int type = app->m_recorder.GetCount() ? app->m_recorder.Writer(0).nDriverType : 0;
                        if (type != 3 && type != 4) {
                            Message(IDS_FORMAT_NOT_FOR_WRITER);
                            return;
                        }
                        break;
                    }
                }
                if (!runOptions())
                    return;
                // The last argument 0 keeps the file, since it is the user's own image; the
                // temporary image below is passed with 1.
                CopyImageToWriters(path, options.m_nSpeed, options.m_nCopyMode, options.m_nWriteMethod,
                                   options.m_bFinalize, 0);
                return;
            }
            // Tested before the options, so it also rules out a copy through a temporary image
            // when the source drive is one of the writers.
            if (app->IsSourceAlsoWriter()) {
                AfxMessageBox(IDS_SAME_DRIVE, MB_ICONSTOP);
                return;
            }
            // The options dialog already holds a pointer to this record, so it has to be filled
            // before the dialog runs.
            if (app->m_reader.ReadDiscInfo(record.get(), 1) != 1)
                return;
            if (record->bSessions > 1) {
                Message(IDS_MULTISESSION);
                return;
            }
            if (!runOptions())
                return;
            app->m_bCDGSource = options.m_bCDG;
            if (options.m_bThroughDisk) {
                CString tempDir;
                app->GetTempDir(tempDir);
                CTempImage temp;
                // The writers are started only after a complete image, for which the result is 0.
                // All copies are then written from that one image, so the CD is read once.
                // CopyImageToWriters deletes the file when it ends, and the Remove below also
                // covers the case where it was never called.
                if (CopyCDToImage(record.get(), CString(), 0, &temp) == 0)
                    CopyImageToWriters(temp.Path().c_str(), options.m_nSpeed, options.m_nCopyMode,
                                       options.m_nWriteMethod, options.m_bFinalize, 1);
                temp.Remove();
            } else {
                CopyCDToWriters(record.get(), options.m_nSpeed, options.m_nCopyMode, options.m_nWriteMethod,
                                options.m_bFinalize);
            }
            return;
        }
        if (!page.SourceIsDrive()) {
            AfxMessageBox(IDS_NOT_SUPPORTED, MB_OK);
            return;
        }
        CString path = page.GetTargetImagePath();
        if (path.IsEmpty()) {
            page.OnBrowseTarget();
            // Still empty after browsing means that no file was chosen, and the command ends
            // without a message.
            path = page.GetTargetImagePath();
            if (path.IsEmpty())
                return;
        }
        if (app->m_reader.ReadDiscInfo(record.get(), 1) != 1)
            return;
        if (record->bSessions > 1) {
            Message(IDS_MULTISESSION);
            return;
        }
        CopyCDToImage(record.get(), path, 1);
    } catch (CUserException* e) {
        e->Delete();
    } catch (CMemoryException* e) {
        e->Delete();
        Message(IDS_OUT_OF_MEMORY);
    } catch (CFileException* e) {
        e->Delete();
        Message(IDS_FILE_IO_ERROR);
    }
}

// ---------------------------------------------------------------------------------------------
// The CD to an image file

int CFerrowView::CopyCDToImage(READER_DISC_INFO* source, const CString& path, int announce, CTempImage* temp)
{
    CFerrowApp* app = FerrowApp();
    // Only a path chosen by the user is asked about; a temporary image gets its name later, from
    // Create.
    if (!temp && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        CString text;
        AfxFormatString1(text, IDS_OVERWRITE, path);
        if (AfxMessageBox(text, MB_YESNO, IDS_OVERWRITE) != IDYES)
            return COPY_CANCELLED;
    }
    // Has to come before the space check, which works out the size of the image from this same
    // record.
    if (app->m_bCDGSource && source->bKind == 0)
        for (int i = 0; i < source->bTrackEntries && i < READER_MAX_TRACKS; ++i)
            if (IsAudio(source->tracks[i]))
                source->tracks[i].wSectorSize = 2448;

    CString folder;
    if (temp)
        app->GetTempDir(folder);
    else
        folder = VxPathFolder(static_cast<LPCTSTR>(path)).c_str();
    const LONGLONG free = FreeDiskSpace(folder.IsEmpty() ? "." : static_cast<LPCTSTR>(folder));
    const LONGLONG cluster = 32768;
    // A negative amount means the free space could not be found out and counts as too little.
    // Otherwise 32768 bytes more than the image must be free: an image of 600000000 bytes needs
    // 600032768.
    if (free < 0 || free < static_cast<LONGLONG>(CFerrowDoc::GetImageFileSize(*source)) + cluster) {
        Message(IDS_NO_SPACE);
        return COPY_NO_DISK_SPACE;
    }

    // File, name and dialog are declared outside the guarded body so that the clean-up after it
    // can reach them when an exception has ended the body.
    CFileCDImage file;
    std::string written;
    std::unique_ptr<CCopyToDiskDlg> dlg;
    const int result = Guarded([&] {
        TransferBuffer buffer;
        if (temp) {
            if (!temp->Create(static_cast<LPCTSTR>(folder), file))
                AfxThrowFileException(CFileException::accessDenied, -1, folder);
            written = temp->Path();
        } else {
            CFileException error;
            // modeCreate empties an existing file, so from here on the old image is gone, whatever
            // becomes of the copy.
            if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary, &error))
                AfxThrowFileException(error.m_cause, error.m_lOsError, path);
            // Set only once the file has been opened, so a failed open does not lead to a deletion
            // below.
            written = static_cast<LPCTSTR>(path);
        }
        dlg = std::make_unique<CCopyToDiskDlg>(this);
        dlg->SetTotals(source->bTracks, source->dwDiscBlocks);
        dlg->StartProgress(0, source->dwDiscBlocks);
        CCopyToDiskDlg* d = dlg.get();
        // The function passed last updates the dialog with the progress within the track and the
        // disc. Its return value is false once the user has cancelled.
        const int copied = CopyCDToImageFile(app->m_reader, source, file, buffer.data(), COPY_BUFFER_BYTES,
                                   app->m_bCDGSource != 0,
                                   [d](int track, DWORD doneInTrack, DWORD trackLength, DWORD doneInDisc) {
                                       CString text;
                                       text.Format("Copying track %d :  %lu of %lu blocks copied.", track,
                                                   static_cast<unsigned long>(doneInTrack),
                                                   static_cast<unsigned long>(trackLength));
                                       d->SetStatusText(text);
                                       d->StepProgress(doneInDisc);
                                       return !d->m_bCancelled;
                                   });
        if (copied == COPY_DONE) {
            dlg->StepProgress(source->dwDiscBlocks);
            // Flushed and closed inside the guarded body, so that an error in writing the last
            // bytes counts as a file error and the copy is not announced as done.
            file.Flush();
            file.Close();
        }
        return copied;
    });
    // The dialog goes before the closing message is shown.
    dlg.reset();
    app->m_reader.ResetBlockSize();
    if (result != COPY_DONE) {
        // An open file could not be deleted below. Abort closes it without throwing, which matters
        // here because no handler of this method is active any more.
        if (file.m_hFile != CFile::hFileNull)
            file.Abort();
        if (result != COPY_OUT_OF_MEMORY && result != COPY_NO_DISK_SPACE && !written.empty()) {
            if (temp)
                temp->Remove();
            else
                DeleteFileA(written.c_str());
        }
    } else if (announce) {
        Message(IDS_COPY_DONE);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// To the writer set

int CFerrowView::CopyCDToWriters(READER_DISC_INFO* source, int speed, int copyMode, int writeMethod, int finalize)
{
    bool wantLog = false;
    // Not wrapped in Guarded, unlike the image route: an exception from here reaches the handlers
    // in OnCopy. The log is opened for viewing only after RunCopies has closed it.
    int result = RunCopies(source, nullptr, std::string(), speed, copyMode, writeMethod, finalize, &wantLog);
    if (wantLog)
        FerrowApp()->OnViewLogFile();
    return result;
}

int CFerrowView::CopyImageToWriters(const CString& path, int speed, int copyMode, int writeMethod, int finalize,
                                    int removeFile)
{
    auto record = std::make_unique<READER_DISC_INFO>();
    bool wantLog = false;
    int result;
    {
        // The inner block ends the image object before the file is deleted and the log shown; a
        // file still open could not be deleted.
        CFileCDImage image;
        result = Guarded([&] {
            CFileException error;
            if (!image.Open(path, CFile::modeRead | CFile::typeBinary, &error))
                AfxThrowFileException(error.m_cause, error.m_lOsError, path);
            if (!image.CheckSignature()) {
                Message(IDS_UNKNOWN_IMAGE);
                return COPY_CANCELLED;
            }
            if (!image.ReadTOC(record.get()))
                AfxThrowFileException(CFileException::endOfFile, -1, path);
            return RunCopies(record.get(), &image, static_cast<LPCTSTR>(path), speed, copyMode, writeMethod, finalize,
                             &wantLog);
        });
        // Reached with an open file after every outcome but a failed open. Nothing was written, so
        // Abort loses nothing.
        if (image.m_hFile != CFile::hFileNull)
            image.Abort();
    }
    if (removeFile && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
        DeleteFileA(path);
    if (wantLog)
        FerrowApp()->OnViewLogFile();
    return result;
}

bool CFerrowView::AskForDiscs(const CString& text)
{
    // Asks again until the check finds blank discs in all writers or the user cancels.
    // CheckWritersReady ejects a disc that is not blank, so the next round begins with that drive
    // open.
    for (;;) {
        CCheckDiscDlg dlg(this);
        dlg.m_strMessage = text;
        if (dlg.DoModal() != IDOK)
            return false;
        // Lets the closed dialog vanish from the screen before the drives are queried.
        AfxPumpMessages();
        if (CheckWritersReady())
            return true;
    }
}

int CFerrowView::OnePass(READER_DISC_INFO* source, CFileCDImage* image, int speed, int simulate, int finalize,
                         int writeMethod, void* buffer, UINT copy)
{
    CFerrowApp* app = FerrowApp();
    CCopyProgressDlg progress(this);
    // The copy number counts from 0, so it equals the number of copies already finished.
    progress.SetCopies(m_nCopies, copy);
    // Nothing but the progress dialog takes the user's hand while a pass writes.
    CWnd* pMain = AfxGetMainWnd();
    // The progress dialog handles messages during the pass, and with the main window enabled a
    // second command could start inside this one.
    if (pMain)
        pMain->EnableWindow(FALSE);
    CCopyEngine engine(app->m_recorder, app->m_reader, progress);
    engine.SetSubcodeMode(app->m_bCDGSource != 0);
    const int result = image ? engine.CopyFromImage(image, source, speed, simulate, finalize, buffer,
                                                    COPY_BUFFER_BYTES, writeMethod)
                             : engine.CopyFromCD(source, speed, simulate, finalize, buffer, COPY_BUFFER_BYTES,
                                                 writeMethod);
    // Enabled again while the progress dialog still exists. If the dialog went first, Windows
    // would have no enabled window of this program to activate and could bring another program to
    // the front.
    if (pMain)
        pMain->EnableWindow(TRUE);
    // A pass goes on while one writer is usable; a writer that failed in it has no copy.
    if (result == COPY_DONE && app->m_recorder.CountFailed() > 0)
        return COPY_WRITE_FAILED;
    return result;
}

int CFerrowView::RunCopies(READER_DISC_INFO* source, CFileCDImage* image, const std::string& imagePath, int speed,
                           int copyMode, int writeMethod, int finalize, bool* wantLog)
{
    HighPriority priority;
    TransferBuffer buffer;
    // Comes before the log header and the first pass, as it may change both the record and the
    // write method that they are given.
    int result = CheckTaoFallback(source, &writeMethod);
    if (result != 0)
        return result;
    CFerrowApp* app = FerrowApp();
    CCopyLog log;
    // A log that cannot be opened does not stop the copy; the block after the loop tests again
    // whether there is one.
    if (app->m_settings.m_bUseLogFile && log.Open(app->m_settings.m_strLogFileName) == 0)
        log.WriteHeader(image ? 0 : 1, source, imagePath.c_str(), &app->m_reader.Source(),
                        app->m_recorder.GetCount() ? &app->m_recorder.Writer(0) : nullptr, app->m_recorder.GetCount());
    for (UINT c = 0; c < m_nCopies; ++c) {
        if (c > 0) {
            CString number, text;
            // Here c is the number of finished copies, so the request before the second copy
            // carries 1.
            number.Format("%u", c);
            AfxFormatString1(text, IDS_NEXT_DISC, number);
            // Cancelling here leaves the loop before ShowResult, so no message follows.
            if (!AskForDiscs(text)) {
                result = COPY_CANCELLED;
                break;
            }
        }
        priority.Raise();
        if (image)
            image->SeekToData();
        // Copy mode 1 writes at once, so simulate is 0. Modes 2 and 3 simulate first; after a
        // simulation without errors, mode 2 asks for the discs again and makes a second pass with
        // simulate 0, while mode 3 ends there.
        result = OnePass(source, image, speed, copyMode != 1, finalize, writeMethod, buffer.data(), c);
        if (result == COPY_DONE && copyMode == 2) {
            CString text;
            text.LoadString(IDS_SIMULATION_PASSED);
            if (!AskForDiscs(text)) {
                // Unlike a cancel between two copies, this one reaches ShowResult and is reported
                // as an abort.
                result = COPY_CANCELLED;
            } else {
                if (image)
                    image->SeekToData();
                result = OnePass(source, image, speed, 0, finalize, writeMethod, buffer.data(), c);
            }
        }
        // Back to the old priority before the result message waits for the user; the next copy
        // raises it again.
        priority.Restore();
        AfxPumpMessages();
        ShowResult(result, copyMode, image != nullptr, wantLog);
        // The first copy that does not succeed ends the rest.
        if (result != COPY_DONE)
            break;
    }
    // Also reached when the loop was left early, so the errors collected up to then are in the log
    // before a caller opens it.
    if (log.IsOpened()) {
        log.WriteErrors(app->m_recorder.Errors());
        log.WriteEnd();
        log.Close();
    }
    return result;
}

void CFerrowView::ShowResult(int result, int copyMode, bool fromImage, bool* wantLog)
{
    switch (result) {
    // Mode 3 never wrote a disc, so it gets the message of a finished simulation.
    case COPY_DONE: Message(copyMode == 3 ? IDS_SIMULATION_DONE : IDS_COPY_DONE); break;
    case COPY_OUT_OF_MEMORY: Message(IDS_OUT_OF_MEMORY, MB_ICONSTOP); break;
    case COPY_CANCELLED: Message(IDS_USER_ABORT); break;
    case COPY_SOURCE_READ_FAILED: Message(IDS_SOURCE_READ_FAILED, MB_ICONSTOP); break;
    case COPY_BLOCK_SIZE_REFUSED: Message(IDS_BAD_BLOCK_SIZE, MB_ICONSTOP); break;
    case COPY_FORMAT_NOT_WRITABLE: Message(IDS_FORMAT_NOT_SUPPORTED, fromImage ? MB_OK : MB_ICONSTOP); break;
    case COPY_DAO_NOT_POSSIBLE: Message(IDS_DAO_NOT_POSSIBLE); break;
    default: {
        // The writers that failed are named; the others' copies stand.
        const std::string failed = copyerr::FailedWritersText(FerrowApp()->m_recorder);
        const int answer = failed.empty() ? Message(IDS_COPY_FAILED, MB_YESNO | MB_ICONSTOP)
                                          : AfxMessageBox(failed.c_str(), MB_YESNO | MB_ICONSTOP);
        // Only the wish is noted, since the log is still open in RunCopies; the caller shows it
        // after that has returned. The flag is set but never cleared here.
        if (answer == IDYES)
            *wantLog = true;
        break;
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Checks before writing

int CFerrowView::CheckWritersReady()
{
    CRecorder& rec = FerrowApp()->m_recorder;
    if (rec.GetCount() == 0) {
        Message(IDS_NO_WRITERS);
        return 0;
    }
    // A disc that is not blank is ejected and the loop goes on, so all such writers are dealt with
    // in one call. A writer whose disc cannot be queried ends the check at once.
    bool allBlank = true;
    for (int i = 0; i < rec.GetCount(); ++i) {
        auto info = std::make_unique<DISC_INFO>();
        std::memset(info.get(), 0, sizeof *info);
        if (rec.GetWriterDiscInfo(i, info.get(), 1) != 1)
            return 0;
        if (!CRecorder::DiscIsBlank(*info)) {
            rec.EjectWriter(i);
            Message(IDS_INSERT_BLANK);
            allBlank = false;
        }
    }
    return allBlank ? 1 : 0;
}

int CFerrowView::CheckTaoFallback(READER_DISC_INFO* source, int* writeMethod)
{
    if (source->bKind == 0) {
        for (int i = 0; i < source->bTrackEntries && i < READER_MAX_TRACKS; ++i) {
            // Up to 300 blocks, 4 seconds at 75 blocks a second, one short track is enough to
            // switch the whole disc to track-at-once: 300 switches, 301 does not. Clearing
            // bSingleSession also makes the next test return, so no warning is shown in this case.
            if (source->tracks[i].dwLength <= 300) {
                source->bSingleSession = 0;
                *writeMethod = COPY_TRACK_AT_ONCE;
                break;
            }
        }
    }
    // The warning is for a record with bSingleSession 3 that is to be written track-at-once and
    // has a later track that is not audio. In all other cases the copy goes on without a question.
    if (source->bSingleSession != 3 || *writeMethod != COPY_TRACK_AT_ONCE || AllLaterTracksAudio(source))
        return 0;
    CTaoWarningDlg dlg(this);
    if (dlg.DoModal() != IDOK)
        return COPY_CANCELLED;
    source->bSingleSession = 0;
    *writeMethod = COPY_TRACK_AT_ONCE;
    if (dlg.m_bKeepAddresses)
        for (int i = 0; i < source->bTrackEntries && i < READER_MAX_TRACKS; ++i) {
            READER_TRACK_ENTRY& t = source->tracks[i];
            // Two blocks are given up at the end of every track but the last, so a track of 10000
            // blocks is written with 9998. The lead-out entry is left alone, and so is a length
            // below 2, which the subtraction would take below zero.
            if (t.bTrack != 0xAA && t.bTrack != source->bLastTrack && t.dwLength >= 2)
                t.dwLength -= 2;
        }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Source and target commands

void CFerrowView::OnRescan() { m_pSheet->m_copyPage.FillSourceDrives(); }

void CFerrowView::OnCDInfo()
{
    CFerrowApp* app = FerrowApp();
    CCopyPage& page = m_pSheet->m_copyPage;
    auto record = std::make_unique<READER_DISC_INFO>();
    // Without a page window the source cannot be asked for, and the drive is taken.
    if (!page.GetSafeHwnd() || page.SourceIsDrive()) {
        if (app->m_reader.ReadDiscInfo(record.get(), 1) != 1)
            return;
    } else {
        const CString path = page.GetSourceImagePath();
        if (path.IsEmpty()) {
            Message(IDS_NO_SOURCE_IMAGE);
            return;
        }
        CFileCDImage image;
        // No message is shown when the file cannot be opened. On the returns further down the
        // image's destructor closes it.
        if (!image.Open(path, CFile::modeRead | CFile::typeBinary))
            return;
        try {
            if (!image.CheckSignature()) {
                Message(IDS_UNKNOWN_IMAGE);
                return;
            }
            // False means the table of contents could not be read in full; OnCopy treats the same
            // answer as an unexpected end of file.
            if (!image.ReadTOC(record.get())) {
                Message(IDS_FILE_IO_ERROR);
                return;
            }
        } catch (CFileException* e) {
            e->Delete();
            Message(IDS_FILE_IO_ERROR);
            return;
        }
    }
    CSourceInfoDlg dlg(this);
    // The dialog gets a pointer, not a copy; the record lives until this method returns and so
    // outlasts it.
    dlg.m_pDisc = record.get();
    dlg.DoModal();
}

void CFerrowView::OnEject() { FerrowApp()->m_recorder.EjectAll(); }

void CFerrowView::OnTestSpeed()
{
    CDriveTestDlg test(this);
    if (test.DoModal() != IDOK)
        return;
    CFerrowApp* app = FerrowApp();
    auto disc = std::make_unique<READER_DISC_INFO>();
    if (app->m_reader.ReadDiscInfo(disc.get(), 1) != 1)
        return;
    int result;
    DWORD dataRate, audioRate;
    {
        // The test dialog exists just inside this block, so it is gone before a result is shown.
        // That is why both rates are copied out of it.
        CSpeedTestDlg run(this);
        result = run.RunTest(*disc, test.m_nTestMode == 1);
        dataRate = run.m_dwDataRate;
        audioRate = run.m_dwAudioRate;
    }
    switch (result) {
    case 0: {
        CReadRateDlg rates(this);
        auto rateText = [](DWORD rate) {
            CString text;
            // A rate of 0 means that this kind of track was not measured, and a text is shown in
            // place of a number.
            if (rate == 0) {
                text.LoadString(IDS_NOT_TESTED);
            } else {
                CString number;
                number.Format("%lu", static_cast<unsigned long>(rate));
                AfxFormatString1(text, IDS_KB_PER_SEC, number);
            }
            return text;
        };
        rates.m_strData = rateText(dataRate);
        rates.m_strAudio = rateText(audioRate);
        AfxPumpMessages();
        rates.DoModal();
        break;
    }
    case COPY_OUT_OF_MEMORY: Message(IDS_OUT_OF_MEMORY, MB_ICONSTOP); break;
    case 107: Message(IDS_NOT_READY, MB_ICONSTOP); break;
    case COPY_SOURCE_READ_FAILED: Message(IDS_SOURCE_READ_FAILED, MB_ICONSTOP); break;
    case COPY_BLOCK_SIZE_REFUSED: Message(IDS_BAD_BLOCK_SIZE, MB_ICONSTOP); break;
    // Any other code ends the command without a message.
    default: break;
    }
}
