/*
 * Handles the layout document's commands and decides when they are enabled, fills two status bar
 * panes, and runs the image information and packet reminder dialogs. Edits waiting in the property
 * forms are taken into the document before it is saved, validated, recorded or written as an
 * image, since those steps work from the document. Views are looked up by class name for each
 * command, and a missing view just drops its part of the work. The disc kind, the active page and
 * the imported-session flag are the shared state behind most of the enabling rules.
 */
#include "mastering/shell/LayoutDoc.h"

#include "mastering/model/ModelDialogs.h"
#include "mastering/model/Utility.h"
#include "mastering/model/iso/IsoFields.h"
#include "mastering/recording/ImportSessionDlg.h"
#include "mastering/recording/WriteDiscDlg.h"
#include "mastering/shell/LayoutPanes.h"
#include "mastering/shell/LayoutViews.h"
#include "mastering/shell/MainFrm.h"
#include "mastering/shell/resource.h"

// Set by OnWriteDisc once the auto-insert setting was found on; from then on that command stops
// before its dialog.
BOOL g_bAutoInsertWarned = FALSE;

namespace {

bool KindSet(const CVEXMARADoc& d)
{
    return d.m_nCDType != CDTYPE_NONE;
}

// The kinds whose data track is laid out from files.
bool HasFileDataTrack(BYTE nKind)
{
    // The image kinds, such as CDTYPE_MIXED_IMAGE, are left out, so VolumePaneText gives them an
    // empty text.
    return nKind == CDTYPE_DATA || nKind == CDTYPE_MIXED || nKind == CDTYPE_AUDIO_DATA;
}

// Blocks count as 2048 bytes, so 512 of them make 1 MB. The conversion to double comes first
// because the byte count would overflow a DWORD from 2,097,152 blocks on.
double Megabytes(DWORD nBlocks)
{
    return static_cast<double>(nBlocks) * 2048.0 / 1048576.0;
}

// pszClass must name the same class as View: the string picks the view and the cast checks it, so
// a mismatch gives null just as a missing view does.
template <class View>
View* FindView(const CVEXMARADoc* pDoc, LPCSTR pszClass)
{
    return dynamic_cast<View*>(pDoc->FindViewByClassName(pszClass));
}

} // namespace

// Writes minutes, seconds and blocks at 75 blocks a second, 4500 a minute. For 10000 blocks that
// is 2 minutes, 1000 blocks over, hence 13 seconds and 25 blocks: 02:13:25. Each part is cut to a
// byte, so the minutes reach 255 at most.
CString FormatBlockTime(DWORD nBlocks)
{
    CString s;
    s.Format("%02u:%02u:%02u", static_cast<unsigned>(static_cast<BYTE>(nBlocks / 4500)),
             static_cast<unsigned>(static_cast<BYTE>((nBlocks % 4500) / 75)),
             static_cast<unsigned>(static_cast<BYTE>(nBlocks % 75)));
    return s;
}

CString VolumePaneText(const CVEXMARADoc& doc)
{
    CString s;
    if (HasFileDataTrack(doc.m_nCDType)) {
        const DWORD v = doc.m_nDataTrackBlocks;
        s.Format("Volume: %s (%.2f MB)", static_cast<LPCSTR>(FormatBlockTime(v)), Megabytes(v));
    }
    return s;
}

// Takes changed form contents into the document, each form on request. FALSE covers a null
// document, unchanged or missing forms, and volume information the form did not store, so callers
// cannot read it as an error.
BOOL StoreLayoutForms(CVEXMARADoc* pDoc, BOOL bVolumeInfo, BOOL bOptions)
{
    if (!pDoc)
        return FALSE;
    BOOL bStored = FALSE;
    if (bVolumeInfo)
        if (auto* form = FindView<CCDPropView>(pDoc, "CCDPropView"))
            if (form->IsVolumeInfoChanged())
                bStored = form->StoreVolumeInfo();
    if (bOptions)
        if (auto* form = FindView<CAdvPropView>(pDoc, "CAdvPropView"))
            if (form->IsOptionsChanged()) {
                form->StoreToDocument();
                bStored = TRUE;
            }
    // Set only after something was stored, so that saving or closing with untouched forms does not
    // mark the document as changed.
    if (bStored)
        pDoc->SetModifiedFlag(TRUE);
    return bStored;
}

// ---------------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CVEXMARAShellDoc, CVEXMARADoc)

BEGIN_MESSAGE_MAP(CVEXMARAShellDoc, CVEXMARADoc)
    ON_COMMAND(ID_RECORDER_WRITE_DISC, OnWriteDisc)
    ON_UPDATE_COMMAND_UI(ID_RECORDER_WRITE_DISC, OnUpdateKindSet)
    ON_COMMAND(ID_IMAGE_VALIDATE, OnValidateImage)
    ON_UPDATE_COMMAND_UI(ID_IMAGE_VALIDATE, OnUpdateKindSet)
    ON_COMMAND(ID_EDIT_IMPORT_MULTISESSION, OnImportMultisession)
    ON_UPDATE_COMMAND_UI(ID_EDIT_IMPORT_MULTISESSION, OnUpdateDataTrackPage)
    ON_COMMAND(ID_EDIT_DEPORT_MULTISESSION, OnDeportMultisession)
    ON_UPDATE_COMMAND_UI(ID_EDIT_DEPORT_MULTISESSION, OnUpdateDeportMultisession)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE, OnUpdateKindSet)
    ON_UPDATE_COMMAND_UI(ID_FILE_SAVE_AS, OnUpdateKindSet)
    ON_COMMAND(ID_EDIT_CREATE_FOLDER, OnCreateFolder)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CREATE_FOLDER, OnUpdateDataTrackPage)
    ON_COMMAND(ID_EDIT_IMPORT_FILES, OnImportFiles)
    ON_UPDATE_COMMAND_UI(ID_EDIT_IMPORT_FILES, OnUpdateDataTrackPage)
    ON_COMMAND(ID_EDIT_SELECT_FILES, OnSelectFiles)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_FILES, OnUpdateDataTrackPage)
    ON_COMMAND(ID_EDIT_SEARCH, OnSearch)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SEARCH, OnUpdateDataTrackPage)
    ON_COMMAND(ID_EDIT_FILE_POSITION, OnFilePosition)
    ON_UPDATE_COMMAND_UI(ID_EDIT_FILE_POSITION, OnUpdateDataTrackPage)
    ON_COMMAND(ID_TREE_EXPAND_BRANCH, OnExpandBranch)
    ON_UPDATE_COMMAND_UI(ID_TREE_EXPAND_BRANCH, OnUpdateDataTrackPage)
    ON_COMMAND(ID_TREE_EXPAND_ALL, OnExpandAll)
    ON_UPDATE_COMMAND_UI(ID_TREE_EXPAND_ALL, OnUpdateDataTrackPage)
    ON_COMMAND(ID_TREE_COLLAPSE_BRANCH, OnCollapseBranch)
    ON_UPDATE_COMMAND_UI(ID_TREE_COLLAPSE_BRANCH, OnUpdateDataTrackPage)
    ON_COMMAND(ID_TRACK_IMPORT, OnImportAudioTracks)
    ON_UPDATE_COMMAND_UI(ID_TRACK_IMPORT, OnUpdateImportAudioTracks)
    ON_COMMAND(ID_IMAGE_CREATE_REAL, OnCreateRealImage)
    ON_UPDATE_COMMAND_UI(ID_IMAGE_CREATE_REAL, OnUpdateCreateRealImage)
    ON_COMMAND(ID_IMAGE_INFO, OnImageInfo)
    ON_UPDATE_COMMAND_UI(ID_IMAGE_INFO, OnUpdateImageInfo)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_VOLUME, OnUpdateIndicatorVolume)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_DIR, OnUpdateIndicatorDir)
END_MESSAGE_MAP()

CVEXMARAShellDoc::CVEXMARAShellDoc() = default;

BOOL CVEXMARAShellDoc::DoSave(LPCTSTR lpszPathName, BOOL bReplace)
{
    // Has to come before the base call, which writes the document's own data and not what is still
    // in the forms.
    StoreLayoutForms(this);
    return CVEXMARADoc::DoSave(lpszPathName, bReplace);
}

BOOL CVEXMARAShellDoc::SaveModified()
{
    // The base class asks about saving only when the document is marked modified. Storing first
    // sets that mark, so edits that exist only in a form still bring up the question.
    StoreLayoutForms(this);
    return CVEXMARADoc::SaveModified();
}

// Offers commands to the audio view first while its page is active, then to the document.
BOOL CVEXMARAShellDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (m_nActivePage == PAGE_AUDIO_TRACK)
        if (auto* view = FindView<CAudioView>(this, "CAudioView"))
            if (view->CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
                return TRUE;
    return CVEXMARADoc::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---------------------------------------------------------------------------------------------
// Update rules

void CVEXMARAShellDoc::OnUpdateKindSet(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(KindSet(*this));
}

void CVEXMARAShellDoc::OnUpdateDataTrackPage(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nActivePage == PAGE_DATA_TRACK);
}

void CVEXMARAShellDoc::OnUpdateDeportMultisession(CCmdUI* pCmdUI)
{
    // The flag is set while a session is merged in; OnDeportMultisession clears it, which greys
    // the command again.
    pCmdUI->Enable(m_nActivePage == PAGE_DATA_TRACK && m_bSessionImported);
}

void CVEXMARAShellDoc::OnUpdateCreateRealImage(CCmdUI* pCmdUI)
{
    // Only a plain data disc without an imported session can be written as an image file.
    pCmdUI->Enable(m_nCDType == CDTYPE_DATA && !m_bSessionImported);
}

void CVEXMARAShellDoc::OnUpdateImageInfo(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(m_nCDType == CDTYPE_DATA || m_nCDType == CDTYPE_AUDIO || m_nCDType == CDTYPE_MIXED ||
                   m_nCDType == CDTYPE_AUDIO_DATA);
}

// The editing commands whose dialogs are still to come stay greyed, and so do their keys.
void CVEXMARAShellDoc::OnUpdateNotYet(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(FALSE);
}

void CVEXMARAShellDoc::OnUpdateIndicatorVolume(CCmdUI* pCmdUI)
{
    // A disabled status bar pane does not draw its text, so the pane is enabled even when the text
    // is empty.
    pCmdUI->Enable(TRUE);
    pCmdUI->SetText(VolumePaneText(*this));
}

// With one of these four kinds, the view of the active page supplies the text, and on other pages
// nothing is set here. Any other kind blanks the pane.
void CVEXMARAShellDoc::OnUpdateIndicatorDir(CCmdUI* pCmdUI)
{
    switch (m_nCDType) {
    case CDTYPE_DATA:
    case CDTYPE_AUDIO:
    case CDTYPE_MIXED:
    case CDTYPE_AUDIO_DATA:
        if (m_nActivePage == PAGE_DATA_TRACK) {
            if (auto* view = FindView<CFileView>(this, "CFileView")) {
                pCmdUI->Enable(TRUE);
                view->UpdateStatusTotal(pCmdUI);
            }
        } else if (m_nActivePage == PAGE_AUDIO_TRACK) {
            if (auto* view = FindView<CAudioView>(this, "CAudioView")) {
                pCmdUI->Enable(TRUE);
                view->UpdateStatusTotal(pCmdUI);
            }
        }
        break;
    default:
        pCmdUI->Enable(TRUE);
        pCmdUI->SetText("");
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Recording and sessions

void CVEXMARAShellDoc::OnWriteDisc()
{
    // Built early but shown last; every return below leaves without the dialog having appeared.
    CWriteDiscDlg dlg(AfxGetMainWnd(), this);
    // Edits on the two forms that no tab change took in yet go to the recording; a field that
    // fails its check stops it.
    if (!CommitLayoutForms(this))
        return;
    CRecorder* recorder = GetRecorderObject();
    if (!recorder || !recorder->WaitForRecorder())
        return;
    // Once the switch was found on, writing waits for the next start of the program.
    if (g_bAutoInsertWarned || recorder->GetAutoInsertNotification(0)) {
        // Saying yes turns the setting off and asks for a restart. Either answer sets the flag and
        // ends the command, so a later attempt lands here again without asking the recorder.
        if (AfxMessageBox(IDS_AUTO_INSERT_ON, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            recorder->SetAutoInsertNotification(0, 0);
            AfxMessageBox(IDS_RESTART_SYSTEM, MB_OK);
        }
        g_bAutoInsertWarned = TRUE;
        return;
    }
    // A document that was never saved has no path, so its title stands in; otherwise the path is
    // shortened with a limit of 25.
    if (GetPathName().IsEmpty()) {
        dlg.m_strFileName = " " + GetTitle();
    } else {
        CString shortPath;
        AbbreviatePath(shortPath, GetPathName(), 25);
        dlg.m_strFileName = " " + shortPath;
    }
    CString label;
    GetVolumeLabel(label);
    dlg.m_strVolumeName = " " + label;
    // Starting values for the dialog's options, so they must be in place before DoModal.
    dlg.m_nCloseSession = 1;
    dlg.m_nKeepOrder = 1;
    dlg.m_nForceSingleTrack = 0;
    dlg.DoModal();
}

void CVEXMARAShellDoc::OnValidateImage()
{
    // Unlike CommitLayoutForms in the recording command, the result is ignored here and validation
    // goes on regardless.
    StoreLayoutForms(this);
    ValidateImage(AfxGetMainWnd(), FALSE, TRUE);
}

void CVEXMARAShellDoc::OnImportMultisession()
{
    CImportSessionDlg dlg(this, nullptr);
    dlg.m_strDiscName = m_strSourceDiscName;
    if (dlg.DoModal() != IDOK)
        return;
    // The next writable address comes first; without it the layout stays as it was.
    if (!MergeImportedSession(this, dlg))
        return;
    // Both views are refreshed from the root, because the merge may have changed more than the
    // selected folder.
    if (auto* tree = FindView<CDirView>(this, "CDirView"))
        tree->Refresh(&m_RootFolder);
    if (auto* list = FindView<CFileView>(this, "CFileView"))
        list->Refresh(&m_RootFolder);
}

void CVEXMARAShellDoc::OnDeportMultisession()
{
    auto* tree = FindView<CDirView>(this, "CDirView");
    // Moves the selection to the root before the session's nodes are removed, so it does not rest
    // on one of them.
    if (tree)
        tree->SelectRoot();
    // When nothing was removed, the session fields and the block layout stay as they are.
    if (!RemoveImportedSession())
        return;
    SetModifiedFlag(TRUE);
    // All the session fields are reset before AllocateBlocks, so the new layout is worked out with
    // no session recorded in the document.
    m_strSourceDiscName.Empty();
    m_dwSourceDiscId = 0;
    m_bSessionImported = 0;
    m_nSessionStartBlock = 0;
    AllocateBlocks();
    if (tree)
        tree->Refresh(&m_RootFolder);
    if (auto* list = FindView<CFileView>(this, "CFileView"))
        list->Refresh(&m_RootFolder);
}

// ---------------------------------------------------------------------------------------------
// Editing

void CVEXMARAShellDoc::OnCreateFolder()
{
    if (auto* tree = FindView<CDirView>(this, "CDirView"))
        tree->CreateFolder();
}

void CVEXMARAShellDoc::OnExpandBranch()
{
    if (auto* tree = FindView<CDirView>(this, "CDirView"))
        tree->ExpandBranch();
}

void CVEXMARAShellDoc::OnExpandAll()
{
    if (auto* tree = FindView<CDirView>(this, "CDirView"))
        tree->ExpandAll();
}

void CVEXMARAShellDoc::OnCollapseBranch()
{
    if (auto* tree = FindView<CDirView>(this, "CDirView"))
        tree->CollapseBranch();
}

// ---------------------------------------------------------------------------------------------
// Image commands

void CVEXMARAShellDoc::OnCreateRealImage()
{
    // A form field that fails its check ends the command before a file name is asked for.
    if (!CommitLayoutForms(this))
        return;
    CString filter;
    filter.LoadString(IDS_REAL_IMAGE_FILTER);
    // The dialog itself asks before an existing file is chosen, and adds "iso" when the name is
    // typed without an extension.
    CFileDialog dlg(FALSE, "iso", "Untitle1.iso", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter, AfxGetMainWnd());
    if (dlg.DoModal() != IDOK)
        return;
    // Zero means success; for other results this handler shows no message of its own.
    if (CreateRealImage(dlg.GetPathName()) == 0)
        AfxMessageBox(IDS_REAL_IMAGE_DONE, MB_OK);
}

void CVEXMARAShellDoc::OnImageInfo()
{
    StoreLayoutForms(this);
    // A nonzero result ends the command, so the figures are shown only for a layout that passed
    // validation.
    if (ValidateImage(AfxGetMainWnd(), FALSE, TRUE) != 0)
        return;
    CImageInfoDlg dlg(AfxGetMainWnd());
    dlg.FillFrom(*this);
    dlg.DoModal();
}

// ---------------------------------------------------------------------------------------------

CImageInfoDlg::CImageInfoDlg(CWnd* pParent) : CDialog(IDD_IMAGE_INFO, pParent), m_nIconId(IDI_CDROM) {}

// Copies the figures into the dialog's strings as text. It must run before DoModal, since the
// controls are filled from those strings when the dialog opens.
void CImageInfoDlg::FillFrom(const CVEXMARADoc& doc)
{
    const DWORD b = doc.m_nTotalBlocks;
    // For example, 10000 blocks read "02:13:25 (19.53 MB)".
    m_strImageSize.Format("%s (%.2f MB)", static_cast<LPCSTR>(FormatBlockTime(b)), Megabytes(b));
    const int audio = static_cast<int>(doc.m_TrackList.GetCount());
    // Data tracks are what remains of the total: 13 tracks with 12 in the audio list leave 1. The
    // count is cast first so that the subtraction is signed.
    m_strDataTracks.Format("%d", static_cast<int>(doc.m_nTrackCount) - audio);
    m_strAudioTracks.Format("%d", audio);
    m_strTotalBlocks.Format("%lu", static_cast<unsigned long>(b));
    m_strTotalFiles.Format("%d", doc.m_PositionList.CountFiles());
    m_strTotalFolders.Format("%d", doc.m_PositionList.CountFolders());
    UINT nType = IDS_CDROM;
    // Picks the type text and the icon together. The image kinds share the entry of their
    // file-based kind, and plain data falls to the default.
    switch (doc.m_nCDType) {
    case CDTYPE_AUDIO:
    case CDTYPE_UNUSED: nType = IDS_CDAUDIO; m_nIconId = IDI_CDAUDIO; break;
    case CDTYPE_MIXED:
    case CDTYPE_MIXED_IMAGE: nType = IDS_MIXED_MODE; m_nIconId = IDI_MIXED; break;
    case CDTYPE_AUDIO_DATA:
    case CDTYPE_AUDIO_DATA_IMAGE: nType = IDS_CDPLUS; m_nIconId = IDI_CDPLUS; break;
    default: nType = IDS_CDROM; m_nIconId = IDI_CDROM; break;
    }
    m_strImageType.LoadString(nType);
}

// CDialog::OnInitDialog calls this to fill the controls, and OK calls it again to read them back.
void CImageInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_SIZE, m_strImageSize);
    DDX_Text(pDX, IDC_INFO_TYPE, m_strImageType);
    DDX_Text(pDX, IDC_INFO_AUDIO_TRACKS, m_strAudioTracks);
    DDX_Text(pDX, IDC_INFO_DATA_TRACKS, m_strDataTracks);
    DDX_Text(pDX, IDC_INFO_BLOCKS, m_strTotalBlocks);
    DDX_Text(pDX, IDC_INFO_FILES, m_strTotalFiles);
    DDX_Text(pDX, IDC_INFO_FOLDERS, m_strTotalFolders);
}

BOOL CImageInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_staticIcon.SubclassDlgItem(IDC_INFO_ICON, this);
    // m_nIconId is the one FillFrom chose, or the constructor's IDI_CDROM if it was not called.
    m_staticIcon.SetIcon(AfxGetApp()->LoadIcon(m_nIconId));
    CenterWindow();
    return TRUE;
}

CPacketReminderDlg::CPacketReminderDlg(CWnd* pParent) : CDialog(IDD_PACKET_REMINDER, pParent) {}

BOOL CPacketReminderDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // IDC_PACKET_ICON must be a static control, as the cast does not check it; a missing one is
    // skipped. The exclamation icon belongs to the system, hence LoadStandardIcon and not
    // LoadIcon.
    if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_PACKET_ICON)))
        icon->SetIcon(AfxGetApp()->LoadStandardIcon(IDI_EXCLAMATION));
    CenterWindow();
    return TRUE;
}
