// The layout document: a disc's kind, volume descriptor templates, file and folder tree, audio
// tracks, node lists, block totals and file-system options.
#pragma once

#include "mastering/model/BTree.h"
#include "mastering/model/FileNode.h"
#include "mastering/model/FileNodeList.h"
#include "mastering/model/TrackNode.h"
#include "platform/classlib/core/classlib.h"
#include "platform/classlib/gui/gui.h"
#include "platform/ole/clientitem.h"
#include "platform/win32/wintime.h"

typedef BYTE CDImageType;

enum : CDImageType {
    CDTYPE_NONE = 0,
    CDTYPE_DATA = 1,
    CDTYPE_DATA_IMAGE = 2,
    CDTYPE_AUDIO = 3,
    CDTYPE_UNUSED = 4,
    CDTYPE_MIXED = 5,
    CDTYPE_MIXED_IMAGE = 6,
    CDTYPE_AUDIO_DATA = 7,
    CDTYPE_AUDIO_DATA_IMAGE = 8,
};

// File-name options.
enum : BYTE { FILENAMES_ISO_LEVEL1 = 0, FILENAMES_DOS83 = 1, FILENAMES_JOLIET = 2, FILENAMES_ROMEO = 3 };
// Sector modes.
enum : BYTE { SECTORS_MODE1 = 1, SECTORS_XA = 2 };
// Date options of the directory records.
enum : BYTE { DATES_FILE = 1, DATES_VOLUME = 2, DATES_SPECIFIC = 3 };

constexpr DWORD kDescriptorBytes = 2048;
constexpr DWORD kFirstFreeBlock = 20;
// 74 minutes of 75 blocks a second.
constexpr DWORD kCDCapacityBlocks = 333000;
constexpr int kMaxTracks = 99;
constexpr DWORD kPregapBlocks = 150;
// The node counter stays below this.
constexpr DWORD kMaxNodeNumber = 0x7FFFFFFE;
// Bytes of one logical block.
constexpr DWORD kBlockBytes = 2048;

class CImportProgressDlg;
class CWnd;

// A progress window of a long check: the validation's progress dialog implements it.
class CLayoutProgress {
public:
    virtual ~CLayoutProgress() = default;
    // The window that questions are asked over and whose messages are pumped; may be null.
    virtual CWnd* GetProgressWindow() = 0;
    virtual void SetProgress(DWORD nDone, DWORD nTotal) = 0;
};

// The folder tree view as the layout model uses it; the shell's folder tree view implements it
// besides its view class.
class CLayoutTreeView {
public:
    virtual ~CLayoutTreeView() = default;
    // The tree item of that name below the parent item, or null.
    virtual HTREEITEM FindItemByPath(HTREEITEM hParent, LPCSTR pszName) = 0;
    // Inserts and returns a new tree item for the folder node.
    virtual HTREEITEM InsertNodeItem(HTREEITEM hParent, CFileNode* pFolder, int nFlags) = 0;
};

// The document is saved as a compound file: the archive below in its stream "Contents", each
// embedded item's object in a sub-storage of its own.
class CVEXMARADoc : public CDocument, public COleItemContainer {
    DECLARE_DYNCREATE(CVEXMARADoc)
public:
    CVEXMARADoc();
    virtual ~CVEXMARADoc();

    virtual void Serialize(CArchive& ar);
    virtual void DeleteContents();
    virtual BOOL OnNewDocument();
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // A compound file that is damaged or none at all is reported as a file of the wrong format.
    void ReportSaveLoadException(LPCTSTR lpszPathName, CException* e, BOOL bSaving, UINT nIDPDefault) override;

    // Layout life cycle.
    void NewImage(CDImageType nType);
    void ResetLayout();
    int RebuildPositionList();
    // Loads the archive form of a layout (the "Contents" stream) into a cleared document; FALSE
    // with the document cleared when the bytes are not a layout.
    BOOL LoadContents(const BYTE* pData, size_t nSize, CString* pError = nullptr);

    // Nodes.
    CFileNode* AddFileNode(WIN32_FIND_DATAA* pFind, const CString& strSourcePath, CFileNode* pParent,
                           CFileNode* pTemplate, BYTE nPriority);
    CFileNode* CopyFileNode(CFileNode* pNode, CFileNode* pDest);
    int MoveFileNode(CFileNode* pNode, CFileNode* pDest, CImportProgressDlg* pDlg);
    void DeleteNode(CFileNode* pNode);
    int ConfirmOverCapacity();

    // Tracks.
    CTrackNode* AddWaveTrack(WIN32_FIND_DATAA* pFind, const CString& strPath, BYTE nKind);
    CTrackNode* AddCDAudioTrack(LPCSTR pszName, LPCSTR pszCDTitle, DWORD dwSourceDiscId, BYTE nSourceTrack,
                                DWORD dwSourceStart, BYTE nControl, DWORD dwLength, BYTE nKind);
    void DeleteTrack(CTrackNode* pTrack);
    void RenumberTracks();

    // Imported sessions.
    int MergeSessionTree(CFileNode* pLayoutFolder, CFileNode* pImported, int nReplaceMode);
    void NumberMergedFolders(CFileNode* pFolder);
    int RemoveImportedSession();
    int RemoveImportedNodes(CFileNode* pFolder);

    // Checks before writing.
    void ClearNodeIndexes();
    void CheckNodeSources(CFileNode* pFolder, CLayoutProgress* pDlg, DWORD& nCounter, DWORD nTotal, int& nResult,
                          BOOL bCheck, BYTE* pReadBuffer, DWORD nReadLength, BOOL bNameCheck);
    void CheckTrackSources(CLayoutProgress* pDlg, DWORD& nCounter, DWORD nTotal, int& nResult, BOOL bCheck);

    // Level-1 names.
    int ConfirmIsoName(CFileNode* pNode, CWnd* pParent);
    void SetIsoName(CFileNode* pNode, LPCSTR pszName);

    // The first view of a class (or one derived from it), found by the class's name.
    CView* FindViewByClassName(LPCSTR pszClassName) const;
    // The folder tree view: one attached here (a program without windows), else the first view
    // that is one.
    CLayoutTreeView* GetLayoutTreeView() const;
    void AttachLayoutTree(CLayoutTreeView* pTree) { m_pAttachedTree = pTree; }

    // Volume descriptor templates.
    void InitPrimaryDescriptor(const SYSTEMTIME& st);
    void InitJolietDescriptor(const SYSTEMTIME& st);

    // Validation, block allocation, volume structures and the real image file. The read test
    // opens and reads from each source (TRUE), or with READTEST_PERMISSION_ONLY only asks
    // whether each may be read, for a caller that reads each source right after.
    static constexpr BOOL READTEST_PERMISSION_ONLY = 2;
    int ValidateImage(CWnd* pParent, BOOL bReadTest, BOOL bAskSave);
    DWORD GetFirstFreeBlock();
    void AllocateBlocks();
    int ReassignBlocksFrom(int nPosition, WORD wFlags);
    DWORD GetImageSize();
    int CheckMinimumSizes();
    void BuildPrimaryDescriptor();
    void BuildJolietDescriptor();
    void GetVolumeLabel(CString& strLabel);
    void BuildDirRecord(BYTE* pBuffer, CFileNode* pNode, int nKind);
    void BuildJolietDirRecord(BYTE* pBuffer, CFileNode* pNode, int nKind);
    DWORD GetPathTableSize();
    DWORD GetJolietPathTableSize();
    void WriteDirectories(BYTE* pBuffer, DWORD nBufferSize, CFileNode* pFolder, CFile* pFile);
    void WriteJolietDirectories(BYTE* pBuffer, DWORD nBufferSize, CFileNode* pFolder, CFile* pFile);
    int WritePathTable(BYTE* pBuffer, DWORD nBufferSize, int nType, CFile* pFile, LPCSTR pszTempDir);
    int WriteJolietPathTable(BYTE* pBuffer, DWORD nBufferSize, int nType, CFile* pFile, LPCSTR pszTempDir);
    int WriteVolumeDescriptors(CFile* pFile);
    int CreateRealImage(const CString& strPath);
    // Copy and move of a node in a layout made from a real image file (kinds 2, 6 and 8): a
    // real image's contents cannot be rearranged, so each says so and does nothing.
    CFileNode* RFerrowFileInternal(CFileNode* pNode, CFileNode* pDest);
    int RCDMoveFileInternal(CFileNode* pNode, CFileNode* pDest, CImportProgressDlg* pDlg);

    // The layout model, in declared order.
    CDImageType m_nCDType;
    DWORD m_nTotalBlocks;
    DWORD m_nDataTrackBlocks;
    BYTE m_PrimaryDescriptor[kDescriptorBytes];
    BYTE m_JolietDescriptor[kDescriptorBytes];
    CFileNode m_RootFolder;
    CTrackNodeList m_TrackList;
    BYTE m_nTrackCount;
    DWORD m_nAbsEndBlock;
    BOOL m_bRecording;
    CString m_strSourceDiscName;
    DWORD m_dwSourceDiscId;
    BYTE m_bSessionImported;
    DWORD m_nSessionStartBlock;
    DWORD m_nNodeCounter;
    CFileNodeList m_PositionList;
    CFileNodeList m_FolderList;
    DWORD m_nPathTableSize, m_nPathTableRelBlock, m_nPathTableAbsBlock;
    DWORD m_nJolietPathTableSize, m_nJolietPathTableRelBlock, m_nJolietPathTableAbsBlock;
    BOOL m_bValidated;
    BOOL m_bLayoutChanged;
    BOOL m_bClearing;
    CBTree m_NodeIndex;
    BYTE m_nFileNameOption;
    BYTE m_nSectorMode;
    BYTE m_nDateOption;
    FILETIME m_ftSpecificDate;
    FILETIME m_ftVolumeCreation;
    BOOL m_bLoaded;
    CFileNodeList m_HoleList;
    CString m_strImageFilePath;
    CString m_strSecondPath;

    // Members of the disc-making run and of the layout editor.
    BOOL m_bKeepOrder;
    BOOL m_bForceSingleTrack;
    BOOL m_bUseRecordingBlocks;
    BYTE m_nDataTrackCount;
    DWORD m_nSessionBlocks;
    CStringList m_TempFileNames;
    CFileNodeList m_PlannerList;
    DWORD m_nDiscFreeBlocks;
    BYTE m_DiscState[4];
    CDWordArray m_TrackBlockCounts;
    DWORD m_nReadTransferSize;
    DWORD m_nWriteTransferSize;
    DWORD m_nWriteMode;
    BYTE m_nWriteMethod;
    CString m_strHeaderTempFile;
    BOOL m_bHeaderTempFile;
    BOOL m_b74MinAnswered;
    WORD m_wDragAction;
    WORD m_wDragSource;
    int m_nActivePage;
    // Found by the Search command; points into the tree, emptied with the layout.
    CFileNodeList m_SearchResultList;

private:
    CLayoutTreeView* m_pAttachedTree = nullptr;
    void AddToPositionAndFolderLists(CFileNode* pNode);
    BOOL IsoNameAcceptable(const CFileNode* pNode, const CString& strName) const;
    int SourceProblem(UINT nMessage, const CString& strSource, const CString& strOnDisc);
};

// What a finished File Open asks of the shell: show the layout pane of the loaded kind.
typedef void (*PFNSHOWLAYOUTPANE)(BYTE nType);
void SetShowLayoutPaneHandler(PFNSHOWLAYOUTPANE pfn);
