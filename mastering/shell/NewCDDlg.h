// "Create New CD": the kind of a new layout, picked from a list with an icon and a description.
#pragma once

#include "platform/classlib/gui/gui.h"

class CNewCDDlg : public CDialog {
public:
    explicit CNewCDDlg(CWnd* pParent = nullptr);
    ~CNewCDDlg() override;

    // The kind chosen: after OK one of 1, 2, 3, 5 and 6.
    int m_nCDType;

    // The kind's icon resource and description string; FALSE for a kind without them.
    static BOOL GetKindLook(int nKind, UINT& nIcon, UINT& nDescription);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void FillKindList();
    void ShowDescription(int nKind);
    afx_msg void OnItemChanged(NMHDR* pNMHDR, LRESULT* pResult);
    afx_msg void OnDblClk(NMHDR* pNMHDR, LRESULT* pResult);

    CListCtrl m_listKinds;
    CButton m_checkFromImage;
    CStatic m_staticIcon;
    CImageList m_imageNormal;
    CImageList m_imageSmall;
    DECLARE_MESSAGE_MAP()
};
