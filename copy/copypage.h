// The Copy page: the source of a copy (a CD drive or an image file), its target (the writer set
// or an image file), the writer set's members, and the Copy button.
#pragma once

#include "platform/classlib/gui/gui.h"

class CCopyPage : public CPropertyPage {
    DECLARE_DYNAMIC(CCopyPage)
public:
    CCopyPage();
    ~CCopyPage() override;

    void FillSourceDrives();
    void SelectSourceDrive(bool readContents);
    void FillWriterList();
    CString GetSourceImagePath();
    CString GetTargetImagePath();
    BOOL SourceIsDrive() const;
    BOOL TargetIsWriters() const;

    BOOL OnInitDialog() override;

    CButton m_radioSourceDrive, m_radioSourceImage, m_radioTargetWriters, m_radioTargetImage;
    CComboBox m_driveList;
    CListBox m_writerList;
    int m_nSelectedDrive = 0;

    afx_msg void OnSourceDrive();
    afx_msg void OnSourceImage();
    afx_msg void OnTargetWriters();
    afx_msg void OnTargetImage();
    afx_msg void OnDriveChanged();
    afx_msg void OnBrowseSource();
    afx_msg void OnBrowseTarget();
    afx_msg void OnAddWriters();
    afx_msg void OnRemoveWriters();
    afx_msg void OnCopy();

protected:
    DECLARE_MESSAGE_MAP()
};
