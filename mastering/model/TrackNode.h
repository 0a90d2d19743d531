// Audio tracks of a layout.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/win32/files.h"

enum : BYTE { TRACK_KIND_CD = 1, TRACK_KIND_WAVE = 2 };

// Bytes of one CD-DA frame.
constexpr DWORD kAudioSectorBytes = 2352;

class CTrackNode : public CObject {
    DECLARE_SERIAL(CTrackNode)
public:
    CTrackNode();
    CTrackNode(const WIN32_FIND_DATAA* pFind, DWORD nStartBlock, LPCSTR pszPath);
    CTrackNode(LPCSTR pszName, LPCSTR pszCDTitle, DWORD dwSourceDiscId, BYTE nSourceTrack, DWORD dwSourceStart,
               BYTE nControl, DWORD dwLength, DWORD dwStartBlock);
    virtual ~CTrackNode();
    virtual void Serialize(CArchive& ar);

    CString GetFilePath() const { return m_strFilePath; }
    int RefreshFromDisk();

    WORD m_wTrackNumber;
    BYTE m_nKind;
    CString m_strName;
    CString m_strFilePath;
    FILETIME m_ftCreation;
    FILETIME m_ftLastAccess;
    FILETIME m_ftLastWrite;
    DWORD m_dwAttributes;
    DWORD m_nSizeHigh;
    DWORD m_nSizeLow;
    CString m_strCDTitle;
    DWORD m_dwSourceDiscId;
    BYTE m_nSourceTrack;
    DWORD m_dwSourceStart;
    BYTE m_nControl;
    DWORD m_dwStartBlock;
    DWORD m_dwLength;
};

// The tracks in disc order. The document deletes the tracks; the list never does.
class CTrackNodeList : public CObList {
    DECLARE_SERIAL(CTrackNodeList)
public:
    CTrackNodeList();
    virtual ~CTrackNodeList();
    virtual void Serialize(CArchive& ar);

    int CountCDTracks() const;
    DWORD GetMaxCDTrackLength(BOOL bIncludeCopied) const;
    int NeedsReader() const;

    CTrackNode* GetNextTrack(POSITION& pos) const { return static_cast<CTrackNode*>(GetNext(pos)); }
    CTrackNode* GetTrackAt(POSITION pos) const { return static_cast<CTrackNode*>(GetAt(pos)); }
};

// Sectors of 2352 bytes that a byte count fills, a partial one counting whole.
inline DWORD SectorsForBytes(DWORD nBytes)
{
    return static_cast<DWORD>((static_cast<uint64_t>(nBytes) + kAudioSectorBytes - 1) / kAudioSectorBytes);
}
