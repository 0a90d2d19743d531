// Looks into WAVE files: whether one can be a CD audio track, its format and data size; plays
// one through the media control interface.
#pragma once

#include "platform/classlib/core/classlib.h"
#include "platform/mmedia/mmsystem.h"

// Results of the file operations.
enum : int {
    WAVE_OK = 0,
    WAVE_CANNOT_OPEN = 104,
    WAVE_NOT_RIFF_WAVE = 130,
    WAVE_BAD_FORMAT_CHUNK = 131,
    WAVE_NOT_CD_AUDIO = 132,
};

class CWaveFile : public CObject {
public:
    CWaveFile();
    virtual ~CWaveFile();

    int CheckFormat(const CString& strPath);
    // The data size is what the file holds of the "data" chunk.
    int GetFormatInfo(const CString& strPath, PCMWAVEFORMAT* pFormat, DWORD* pDataSize);
    int GetFormatText(const CString& strPath, CString& strText);
    MCIERROR Play(const CString& strPath);
    MCIERROR Stop();
    void ShowMciError(const CString& strPath, MCIERROR nError);

private:
    int ReadFormat(const CString& strPath, bool bCheck, PCMWAVEFORMAT* pFormat, DWORD* pDataSize);

    WORD m_wDeviceID;
};
