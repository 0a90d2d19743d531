// The audio side of a layout: the audio track list, the Import Audio Tracks sheet with its Wave and
// CD Audio pages, the Track Properties sheet, the progress dialog of a CD track copied to a WAVE
// file and the question before a track is deleted.
#pragma once

#include "drives/reader/lorimet.h"
#include "mastering/model/VEXMARADoc.h"
#include "mastering/model/WaveFile.h"
#include "platform/classlib/gui/gui.h"

#include <vector>

class CAudioView : public CListView {
    DECLARE_DYNCREATE(CAudioView)
public:
    CAudioView();
    ~CAudioView() override;

    CVEXMARADoc* GetLayoutDocument() const { return dynamic_cast<CVEXMARADoc*>(GetDocument()); }
    void Refresh();
    void FillList();
    // "Total %1 audio tracks" into the status bar's folder pane while the audio page is in front.
    void UpdateStatusTotal();
    void UpdateStatusTotal(CCmdUI* pCmdUI);
    int MoveTrackTo(CTrackNode* pTrack, int nPosition);
    // Moves the selected tracks before or after the track of a row (what a drop does).
    BOOL MoveSelectedTracks(int nTarget, BOOL bBefore);
    // The texts of a track's row.
    static CString TrackText(CTrackNode* pTrack);
    static CString LengthText(DWORD nSectors);
    static int CALLBACK CompareTracks(LPARAM lParam1, LPARAM lParam2, LPARAM lSortKey);

    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;

    afx_msg void OnDeleteTracks();
    afx_msg void OnCopyToWave();
    afx_msg void OnUnlinkWave();
    afx_msg void OnProperties();
    afx_msg void OnPlay();
    afx_msg void OnStop();
    afx_msg void OnUpdateAnySelected(CCmdUI* pCmdUI);
    afx_msg void OnUpdateCopyToWave(CCmdUI* pCmdUI);
    afx_msg void OnUpdateUnlinkWave(CCmdUI* pCmdUI);
    afx_msg void OnDropFiles(HDROP hDropInfo);
    // The drag that reorders the tracks, in the list's client coordinates.
    void BeginTrackDrag(int nItem);
    void DragMoveTo(CPoint point);
    void DropTracks(CPoint point);

    int m_nPlayState;
    int m_nSortKey;
    int m_nDragItem;
    int m_nDropTarget;
    CPoint m_ptLine;
    int m_bInsertBefore;

protected:
    CTrackNode* FocusedTrack() const;
    void DrawInsertLine(int nTarget, CPoint point);
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    afx_msg void OnBeginDrag(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);

    CImageList m_ImageListNormal;
    CImageList m_ImageListSmall;
    CWaveFile m_Player;
    HCURSOR m_hOldCursor;
    DECLARE_MESSAGE_MAP()
};

// The insertion line of a list's drag: erases the one at nTarget, draws one at the top or bottom
// edge of row nNewTarget (by where the point lies) and makes that row the target; -1 only erases.
void DrawListInsertLine(CListCtrl& list, int& nTarget, CPoint& ptLine, int& bInsertBefore, int nNewTarget,
                        CPoint point);
// The find data of a WAVE file that the model's check takes as CD audio; FALSE for a missing path
// (silently) and for any other file (its message shown).
BOOL FindCDAudioWave(const CString& strPath, WIN32_FIND_DATAA& fd);

// ---------------------------------------------------------------------------------------------
// Import Audio Tracks

class CPropPageWave : public CPropertyPage {
public:
    CPropPageWave();
    ~CPropPageWave() override;

    BOOL FillList(const CString& strFolder);
    BOOL AddListItem(const WIN32_FIND_DATAA& entry, int& nIndex, int nImage);
    void FreeItemData();
    // The path of a row's file in the folder listed.
    CString RowPath(int nRow) const;

    CComboBox m_LookIn;
    CListCtrl m_List;
    CString m_strFolder;
    CWaveFile m_Player;
    std::vector<WIN32_FIND_DATAA*> m_ItemData;
    int m_nSortMode;

    afx_msg void OnLookInSelChange();
    afx_msg void OnLookInEditChange();
    afx_msg void OnBrowse();
    afx_msg void OnAdd();
    afx_msg void OnPlay();
    afx_msg void OnStop();

protected:
    BOOL OnInitDialog() override;
    void InitColumns();
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    CImageList m_ImageListNormal;
    CImageList m_ImageListSmall;
    DECLARE_MESSAGE_MAP()
};

class CPropPageCDDA : public CPropertyPage {
public:
    CPropPageCDDA();

    void FillTrackList(BOOL bReread);
    static int CALLBACK CompareTracks(LPARAM lParam1, LPARAM lParam2, LPARAM lSortKey);

    CEdit m_TrackTitle;
    CEdit m_CDTitle;
    CListCtrl m_List;
    int m_nSortKey;
    int m_bEditingTitle;

    afx_msg void OnRefresh();
    afx_msg void OnAdd();
    afx_msg void OnPlay();
    afx_msg void OnStop();
    afx_msg void OnEject();
    afx_msg void OnTrackTitleChange();
    void OnOK() override;

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnColumnClick(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDestroy();
    CImageList m_ImageListNormal;
    CImageList m_ImageListSmall;
    DECLARE_MESSAGE_MAP()
};

class CImportTrackPropSheet : public CPropertySheet {
public:
    CImportTrackPropSheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    CPropPageWave m_PageWave;
    CPropPageCDDA m_PageCDDA;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// ---------------------------------------------------------------------------------------------
// Track Properties and the copy's progress

class CPropPageAudioProp : public CPropertyPage {
public:
    CPropPageAudioProp();

    CStatic m_Icon;
    UINT m_nNumber;
    CString m_strTitle;
    CString m_strSource;
    CTrackNode* m_pTrack;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

class CPropSheetAudioProp : public CPropertySheet {
public:
    CPropSheetAudioProp(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);

    CPropPageAudioProp m_Page;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CAudioToWaveDlg : public CDialog {
public:
    explicit CAudioToWaveDlg(CWnd* pParent);

    void SetProgress(DWORD nDone, DWORD nTotal);
    void SetTexts(const CString& strCDTitle, const CString& strTrack, const CString& strWaveFile);
    void SetStatus(const CString& strStatus);

    CProgressCtrl m_Progress;
    CString m_strCDTitle;
    CString m_strTrackName;
    CString m_strWaveFile;
    BOOL m_bStop;
    // The last percentage shown, one for every copy of the program's run.
    static int s_nLastPercent;

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
};
