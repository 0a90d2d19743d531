// Where the rest of the recording engine reaches the disc-making runs: the Write Disc dialog
// starts each copy through its disc-making handler, and the audio pass reads the tracks of an
// audio CD through the reader object.
#include "mastering/recording/DiscMaking.h"
#include "mastering/recording/Reader.h"
#include "mastering/recording/WriteDiscDlg.h"

namespace {

// The reader object is looked up again in each call and never kept, so a reader that is absent
// gives a neutral answer: identity 0, a failed read, the bare address, or no action at all.
class CReaderTrackSource : public CAudioTrackReader {
public:
    DWORD DiscIdentity() override
    {
        CReader* reader = GetReaderObject();
        if (!reader)
            return 0;
        // Cleared first because the result of the query below is not checked: if the query leaves
        // the record alone, the answer is 0 for no disc and not the identity of the disc read
        // before.
        reader->m_discInfo.dwIdentity = 0;
        reader->GetDiscSessionTrackInfo(&reader->m_discInfo, FALSE, nullptr);
        return reader->m_discInfo.dwIdentity;
    }
    void Eject() override
    {
        if (CReader* reader = GetReaderObject())
            reader->Eject();
    }
    void SaveBlockSize() override
    {
        if (CReader* reader = GetReaderObject())
            reader->ModeSenseBlockSize();
    }
    void RestoreBlockSize() override
    {
        if (CReader* reader = GetReaderObject())
            reader->RestoreBlockSize();
    }
    BOOL ReadCDDA(DWORD dwBlock, DWORD nSectors, BYTE* pBuffer) override
    {
        CReader* reader = GetReaderObject();
        // The sector count is cut to 16 bits, so callers must ask for at most 65535 sectors in one
        // read.
        return reader && reader->ReadCDDA(pBuffer, dwBlock, static_cast<WORD>(nSectors), 2352, 0) == 1;
    }
    CString Description(int nAdapter, int nTarget, int nLun) override
    {
        CReader* reader = GetReaderObject();
        if (reader)
            reader->ScanDevices(FALSE);
        const READER_INFO* info = reader ? reader->FindDetected(nAdapter, nTarget, nLun) : nullptr;
        return info ? CReader::FormatReaderText(*info) : AddressOnly(nAdapter, nTarget, nLun);
    }
};

struct CInstallEngine {
    // Runs during static initialisation, so both hooks are in place before the program starts its
    // work. The source is a function-local static because the audio pass keeps using its address
    // after this constructor has returned.
    CInstallEngine()
    {
        SetMakeDiscHandler([](CVEXMARADoc* pDoc, const DISC_RUN_REQUEST& r) {
            return MakeDisc(pDoc, r.pParent, 0, static_cast<WORD>(r.dwWriteMode), r.bSpeed, 0, r.nCloseSession,
                            r.nFinalize, r.bFormat, r.bMethod, r.nKeepOrder);
        });
        static CReaderTrackSource source;
        SetAudioTrackReader(&source);
    }
} g_installEngine;

} // namespace
