// One raw CD sector with its XA form, into which the volume descriptors are copied for output,
// and the converters from 2048-byte blocks to the units recorders and image files take.
#pragma once

#include "mastering/model/iso/IsoLayout.h"
#include "platform/classlib/core/classlib.h"

class CSector : public CObject {
    DECLARE_SERIAL(CSector)
public:
    CSector();
    explicit CSector(DWORD nForm);
    virtual ~CSector();

    // Zeroes the user data of the form (2048 bytes of Form 1, 2324 of Form 2) and returns 0; any
    // other form returns the form and clears nothing.
    DWORD ClearUserData();
    // Copies a descriptor into the user data, its text fields' NULs turned into blanks.
    void SetPrimaryDescriptor(const BYTE* pDescriptor);
    void SetJolietDescriptor(const BYTE* pDescriptor);
    void SetTerminator();
    void SetSubheader(BYTE bSubmode) { PutXaSubheader(m_Raw + kRawSubheaderOffset, bSubmode); }

    BYTE* Raw() { return m_Raw; }
    const BYTE* Raw() const { return m_Raw; }
    BYTE* UserData() { return m_Raw + kRawUserDataOffset; }
    const BYTE* UserData() const { return m_Raw + kRawUserDataOffset; }
    // Subheader and Form 1 user data, the 2056-byte unit.
    const BYTE* XaUnit() const { return m_Raw + kRawSubheaderOffset; }
    DWORD GetForm() const { return m_nForm; }

    static void Convert2048To2056(const BYTE* pSource, BYTE* pDest, DWORD nBlocks);
    static void Convert2048To2352(const BYTE* pSource, BYTE* pDest, DWORD nBlocks);
    static void Convert2056To2352(const BYTE* pSource, BYTE* pDest, DWORD nUnits);

private:
    BYTE m_Raw[kRawSectorBytes];
    DWORD m_nForm;
};
