/*
 * Works out how much disk space an image of a disc takes and finds the copy view among the
 * document's views.
 */
#include "copy/copydoc.h"

#include "copy/copyview.h"

IMPLEMENT_DYNCREATE(CFerrowDoc, CDocument)

BEGIN_MESSAGE_MAP(CFerrowDoc, CDocument)
END_MESSAGE_MAP()

CFerrowDoc::CFerrowDoc() = default;
CFerrowDoc::~CFerrowDoc() = default;

BOOL CFerrowDoc::OnNewDocument() { return CDocument::OnNewDocument(); }

void CFerrowDoc::Serialize(CArchive&) {}

DWORD CFerrowDoc::GetImageFileSize(const READER_DISC_INFO& info)
{
    // One session with one track of 1000 blocks of 2048 bytes gives 24 + 6 + 37 + 2048000 =
    // 2048067.
    DWORD size = 24 + 6u * info.bSessions + 37u * info.bTracks;
    for (int i = 0; i < info.bTrackEntries && i < READER_MAX_TRACKS; ++i) {
        const READER_TRACK_ENTRY& t = info.tracks[i];
        if (t.bTrack != 0xAA)
            size += (t.dwLength + t.dwGapTaken) * t.wSectorSize;
    }
    return size;
}

CFerrowView* CFerrowDoc::GetCopyView()
{
    for (POSITION pos = GetFirstViewPosition(); pos;)
        if (auto* pView = dynamic_cast<CFerrowView*>(GetNextView(pos)))
            return pView;
    return nullptr;
}
