/*
 * Fills the user data of a raw sector with a volume descriptor or the terminator, and hands block
 * conversion to the layout helpers. A descriptor is first copied whole and then blanked in the
 * sector, so the caller's buffer stays unchanged; a null descriptor leaves the sector as it was.
 * The static converters use no sector state.
 */
#include "mastering/model/iso/Sector.h"

#include <cstring>

IMPLEMENT_SERIAL(CSector, CObject, 2)

// A sector starts zero-filled, so that no byte of an earlier use or of the stack reaches a disc.
CSector::CSector() : m_nForm(1)
{
    std::memset(m_Raw, 0, sizeof m_Raw);
}

CSector::CSector(DWORD nForm) : m_nForm(nForm)
{
    std::memset(m_Raw, 0, sizeof m_Raw);
}

CSector::~CSector() = default;

DWORD CSector::ClearUserData()
{
    if (m_nForm == 1)
        std::memset(m_Raw + kRawUserDataOffset, 0, kIsoBlockBytes);
    else if (m_nForm == 2)
        std::memset(m_Raw + kRawUserDataOffset, 0, 2324);
    else
        return m_nForm;
    return 0;
}

void CSector::SetPrimaryDescriptor(const BYTE* pDescriptor)
{
    if (!pDescriptor)
        return;
    std::memcpy(UserData(), pDescriptor, kIsoBlockBytes);
    BlankDescriptorStrings(UserData());
}

void CSector::SetJolietDescriptor(const BYTE* pDescriptor)
{
    if (!pDescriptor)
        return;
    std::memcpy(UserData(), pDescriptor, kIsoBlockBytes);
    BlankDescriptorStringsUcs2(UserData());
}

void CSector::SetTerminator()
{
    // Clearing first removes a descriptor left from an earlier use of the sector; with a form
    // other than 1 or 2 nothing is cleared.
    ClearUserData();
    FillTerminator(UserData());
}

void CSector::Convert2048To2056(const BYTE* pSource, BYTE* pDest, DWORD nBlocks)
{
    ConvertBlocks2048To2056(pSource, pDest, nBlocks);
}

void CSector::Convert2048To2352(const BYTE* pSource, BYTE* pDest, DWORD nBlocks)
{
    ConvertBlocks2048To2352(pSource, pDest, nBlocks);
}

void CSector::Convert2056To2352(const BYTE* pSource, BYTE* pDest, DWORD nUnits)
{
    ConvertUnits2056To2352(pSource, pDest, nUnits);
}
