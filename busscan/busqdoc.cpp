/*
 * Holds the adapter records of a scan for the view, owns them and frees them on destruction.
 */
#include "busscan/busqdoc.h"

#include "busscan/scanner.h"

IMPLEMENT_DYNCREATE(CBusquillDoc, CDocument)

BEGIN_MESSAGE_MAP(CBusquillDoc, CDocument)
END_MESSAGE_MAP()

CBusquillDoc::CBusquillDoc() = default;

CBusquillDoc::~CBusquillDoc()
{
    FreeAdapters();
}

void CBusquillDoc::FreeAdapters()
{
    FreeAdapterList(m_AdapterList);
}

void CBusquillDoc::Serialize(CArchive&)
{
}
