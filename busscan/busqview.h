// The scanner's view: the report of the document's adapters as lines of text.
#pragma once

#include "platform/classlib/gui/gui.h"

class CBusquillDoc;

class CBusquillView : public CScrollView {
    DECLARE_DYNCREATE(CBusquillView)
public:
    CBusquillView();
    ~CBusquillView() override;

    CBusquillDoc* GetDocument() const;

    // Reads every bus into the document and redraws.
    void ScanBuses();
    // The message box for an ASPI status; nothing for SS_PENDING and SS_COMP.
    void ShowAspiError(BYTE status);

    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;

    // The font the report is drawn in, made once per process.
    static CFont* ReportFont();

protected:
    afx_msg void OnScanRescan();
    DECLARE_MESSAGE_MAP()
};
