// The scanner's document: one SCAN_ADAPTER_INFO record per host adapter of the last scan.
#pragma once

#include "platform/classlib/gui/gui.h"

class CBusquillDoc : public CDocument {
    DECLARE_DYNCREATE(CBusquillDoc)
public:
    CBusquillDoc();
    ~CBusquillDoc() override;

    // Frees every record and empties the list.
    void FreeAdapters();
    // Nothing is kept in files.
    void Serialize(CArchive& ar) override;

    CPtrList m_AdapterList{10};

protected:
    DECLARE_MESSAGE_MAP()
};
