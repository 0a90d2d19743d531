// Feeds arbitrary bytes to the session import as a disc: the bytes are its blocks from block 16
// (the volume descriptors) on; a read past them fails as an unreadable block does.
#include "mastering/model/VexmaraSettings.h"
#include "mastering/recording/SessionImport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class Disc : public CDiscBlockReader {
public:
    Disc(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    BOOL ReadBlocks(DWORD dwBlock, BYTE* pBuffer, WORD wBlocks) override
    {
        for (WORD i = 0; i < wBlocks; ++i) {
            const DWORD block = dwBlock + i;
            if (block < 16)
                std::memset(pBuffer + i * 2048, 0, 2048);
            else if ((static_cast<size_t>(block) - 15) * 2048 <= m_size)
                std::memcpy(pBuffer + i * 2048, m_data + (static_cast<size_t>(block) - 16) * 2048, 2048);
            else
                return FALSE;
        }
        return TRUE;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};

struct Quiet : CSessionImportObserver {
    void Message(UINT, const CString&, const CString&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CVEXMARASettings* app = new CVEXMARASettings;
    (void)app;
    Disc disc(data, size);
    Quiet quiet;
    CFileNode root;
    root.m_dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    // A session of a whole disc: extents anywhere on it pass, their reads fail past the bytes.
    ImportSessionTree(disc, {1, 0, 333000}, &root, quiet);
    root.DeleteTree(nullptr);
    return 0;
}
