/*
 * Reads the chunk structure of a RIFF WAVE file through the multimedia I/O calls and plays a file
 * through MCI commands. The format check, the format query and the text form share one parser,
 * which opens and closes the file itself and returns a WAVE_ result code. Playback is separate: a
 * successful start leaves the MCI device open and keeps its number in the object, the only state
 * held between calls. Stopping uses that number to stop and close the device, so it belongs after
 * a successful start on the same object.
 */
#include "mastering/model/WaveFile.h"

#include "mastering/model/ModelIds.h"
#include "platform/classlib/gui/gui.h"

#include <cstring>

namespace {

// Holds a result code while the routine unwinds through the class library's user exception.
struct WaveError {
    int code;
};

} // namespace

CWaveFile::CWaveFile() : m_wDeviceID(0)
{
}

CWaveFile::~CWaveFile() = default;

int CWaveFile::ReadFormat(const CString& strPath, bool bCheck, PCMWAVEFORMAT* pFormat, DWORD* pDataSize)
{
    if (pDataSize)
        *pDataSize = 0;
    HMMIO h = mmioOpenA(const_cast<char*>(static_cast<LPCSTR>(strPath)), nullptr, MMIO_READ | MMIO_ALLOCBUF);
    if (!h)
        return WAVE_CANNOT_OPEN;
    int result = WAVE_OK;
    try {
        MMCKINFO riff{}, fmt{}, data{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        if (mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF) != 0)
            throw WaveError{WAVE_NOT_RIFF_WAVE};
        fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
        // The chunk must hold at least the 16 bytes of PCMWAVEFORMAT; the extra bytes of a longer
        // one are skipped by the ascend below.
        if (mmioDescend(h, &fmt, &riff, MMIO_FINDCHUNK) != 0 || fmt.cksize < 16)
            throw WaveError{WAVE_BAD_FORMAT_CHUNK};
        PCMWAVEFORMAT pcm;
        if (mmioRead(h, reinterpret_cast<HPSTR>(&pcm), sizeof pcm) != static_cast<LONG>(sizeof pcm))
            throw WaveError{WAVE_BAD_FORMAT_CHUNK};
        if (bCheck) {
            // CD audio is 16-bit PCM in two channels at 44.1 kHz.
            bool ok = pcm.wf.wFormatTag == WAVE_FORMAT_PCM && pcm.wf.nChannels == 2 && pcm.wBitsPerSample == 16 &&
                      pcm.wf.nSamplesPerSec / 1000 == 44;
            mmioAscend(h, &fmt, 0);
            result = ok ? WAVE_OK : WAVE_NOT_CD_AUDIO;
        } else {
            if (pFormat)
                *pFormat = pcm;
            // Moves to the end of the format chunk, so that the search for the data chunk starts
            // at a chunk header.
            mmioAscend(h, &fmt, 0);
            data.ckid = mmioFOURCC('d', 'a', 't', 'a');
            if (mmioDescend(h, &data, &riff, MMIO_FINDCHUNK) != 0)
                throw WaveError{WAVE_BAD_FORMAT_CHUNK};
            // A cut-off file holds less than its chunk header promises; what it holds is the size.
            DWORD size = data.cksize;
            // With data from offset 44, a promised size of 1000000 and a file end at 500044, the
            // size becomes 500000. The middle test keeps the unsigned subtraction from wrapping.
            LONG end = mmioSeek(h, 0, SEEK_END);
            if (end >= 0 && static_cast<DWORD>(end) >= data.dwDataOffset &&
                static_cast<DWORD>(end) - data.dwDataOffset < size)
                size = static_cast<DWORD>(end) - data.dwDataOffset;
            if (pDataSize)
                *pDataSize = size;
            mmioAscend(h, &riff, 0);
        }
    } catch (const WaveError& e) {
        result = e.code;
    }
    mmioClose(h, 0);
    return result;
}

int CWaveFile::CheckFormat(const CString& strPath)
{
    return ReadFormat(strPath, true, nullptr, nullptr);
}

int CWaveFile::GetFormatInfo(const CString& strPath, PCMWAVEFORMAT* pFormat, DWORD* pDataSize)
{
    return ReadFormat(strPath, false, pFormat, pDataSize);
}

// Appends to strText rather than replacing it, and leaves it untouched when the file cannot be
// parsed.
int CWaveFile::GetFormatText(const CString& strPath, CString& strText)
{
    PCMWAVEFORMAT pcm;
    DWORD size = 0;
    int result = GetFormatInfo(strPath, &pcm, &size);
    if (result != WAVE_OK)
        return result;
    CString text;
    if (pcm.wBitsPerSample != 0)
        text.Format("%.1f kHz, %d bit per sample", pcm.wf.nSamplesPerSec * 0.001, pcm.wBitsPerSample);
    CString channels;
    channels.LoadString(pcm.wf.nChannels > 1 ? IDS_STEREO : IDS_MONO);
    strText += text + ", " + channels;
    return WAVE_OK;
}

MCIERROR CWaveFile::Play(const CString& strPath)
{
    MCI_OPEN_PARMSA open;
    std::memset(&open, 0, sizeof open);
    // With MCI_OPEN_TYPE_ID the field carries a numeric device type instead of a name, hence the
    // cast from integer to pointer.
    open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_WAVEFORM_AUDIO));
    open.lpstrElementName = strPath;
    MCIERROR err = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT | MCI_WAIT,
                                   reinterpret_cast<DWORD_PTR>(&open));
    if (err)
        return err;
    MCI_PLAY_PARMS play;
    std::memset(&play, 0, sizeof play);
    // Without MCI_WAIT the command returns while the sound still runs, so the device has to stay
    // open after this method ends.
    err = mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
    if (err) {
        ShowMciError(strPath, err);
        mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, 0);
        return err;
    }
    m_wDeviceID = static_cast<WORD>(open.wDeviceID);
    return 0;
}

MCIERROR CWaveFile::Stop()
{
    MCI_GENERIC_PARMS generic;
    std::memset(&generic, 0, sizeof generic);
    MCIERROR err = mciSendCommandA(m_wDeviceID, MCI_STOP, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
    // The device is closed even when the stop command failed; the caller gets the result of the
    // stop, not of the close.
    mciSendCommandA(m_wDeviceID, MCI_CLOSE, MCI_WAIT, reinterpret_cast<DWORD_PTR>(&generic));
    return err;
}

void CWaveFile::ShowMciError(const CString& strPath, MCIERROR nError)
{
    char text[256];
    CString error;
    if (mciGetErrorStringA(nError, text, sizeof text) && text[0])
        error = text;
    else
        error = "Unknown error.";
    CString msg;
    AfxFormatString1(msg, IDS_CANNOT_PLAY, strPath);
    msg += error;
    AfxMessageBox(msg, MB_OKCANCEL | MB_ICONEXCLAMATION, IDS_CANNOT_PLAY);
}
