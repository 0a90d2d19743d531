// The copy program's document: it holds nothing (every state lives in the application and in
// the pages); it answers the size an image of a disc needs and which view is the copy view.
#pragma once

#include "copy/copytypes.h"
#include "platform/classlib/gui/gui.h"

class CFerrowView;

class CFerrowDoc : public CDocument {
    DECLARE_DYNCREATE(CFerrowDoc)
public:
    CFerrowDoc();
    ~CFerrowDoc() override;

    BOOL OnNewDocument() override;
    void Serialize(CArchive& ar) override;

    // The figure the free space of the image's disk is compared with.
    static DWORD GetImageFileSize(const READER_DISC_INFO& info);
    CFerrowView* GetCopyView();

protected:
    DECLARE_MESSAGE_MAP()
};
