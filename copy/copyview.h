// The copy program's view: it hosts the sheet with the Copy and Options pages as a child window
// and runs the source and target commands and the three copy flows (CD to image file, CD to
// the writer set directly or through a temporary image, image file to the writer set).
#pragma once

#include "copy/copypage.h"
#include "copy/copytypes.h"
#include "copy/optionspage.h"
#include "platform/classlib/gui/gui.h"

#include <string>

class CFerrowDoc;
class CTempImage;

class CAllControlsSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CAllControlsSheet)
public:
    explicit CAllControlsSheet(CWnd* pParent = nullptr);
    ~CAllControlsSheet() override;

    CGeneralPage m_generalPage;
    CCopyPage m_copyPage;

protected:
    DECLARE_MESSAGE_MAP()
};

class CFerrowView : public CScrollView {
    DECLARE_DYNCREATE(CFerrowView)
public:
    CFerrowView();
    ~CFerrowView() override;

    CFerrowDoc* GetDocument() const;
    CAllControlsSheet* GetSheet() const { return m_pSheet; }

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    // The flows; each answers a result code of a pass (0 done).
    int CopyCDToImage(READER_DISC_INFO* source, const CString& path, int announce, CTempImage* temp = nullptr);
    int CopyCDToWriters(READER_DISC_INFO* source, int speed, int copyMode, int writeMethod, int finalize);
    int CopyImageToWriters(const CString& path, int speed, int copyMode, int writeMethod, int finalize,
                           int removeFile);
    // 1 when every writer of the set holds a blank disc; a writer with another disc is ejected
    // and the user asked for a blank one.
    int CheckWritersReady();
    // A source written disc-at-once that the set copies track-at-once: 0 to go on (the record
    // and the method changed as the user chose), 110 when the user declined.
    int CheckTaoFallback(READER_DISC_INFO* source, int* writeMethod);

    afx_msg void OnCopy();
    afx_msg void OnRescan();
    afx_msg void OnCDInfo();
    afx_msg void OnEject();
    afx_msg void OnTestSpeed();

    UINT m_nCopies = 1;
    int m_bStopOnError = 1;

protected:
    // The passes of one flow to the writer set: every copy, a simulation first when asked.
    int RunCopies(READER_DISC_INFO* source, class CFileCDImage* image, const std::string& imagePath, int speed,
                  int copyMode, int writeMethod, int finalize, bool* wantLog);
    int OnePass(READER_DISC_INFO* source, CFileCDImage* image, int speed, int simulate, int finalize,
                int writeMethod, void* buffer, UINT copy);
    // Asks for the next disc until every writer holds a blank one; false on Cancel.
    bool AskForDiscs(const CString& text);
    // The message that ends a copy; sets *wantLog when the user asks to see the log.
    void ShowResult(int result, int copyMode, bool fromImage, bool* wantLog);

    CAllControlsSheet* m_pSheet = nullptr;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
