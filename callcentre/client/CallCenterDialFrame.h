#pragma once

// The dial tab: whom to call (a typed number, an employee, a contact or a company with one of
// its phones), the dial on the processor's line, and the history of typed numbers.

#include "ExtraFrameTemplate.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class TCallPickBox;

class TfmCallCenterDial : public TfmExtraTemplate
{
    Q_OBJECT
public:
    explicit TfmCallCenterDial(TWebTabSheet *sheet);
    ~TfmCallCenterDial() override;

    int Call = 0;
    qint64 TaskId = -1;

    QRadioButton *rbPhoneNumberDial, *rbEmployeeDial, *rbContactDial, *rbCompanyDial;
    QComboBox *edPhoneNumber;
    TCallPickBox *edEmployee, *edContact, *edCompany;
    QComboBox *edEmployeePhone, *edContactPhone, *edCompanyPhone;
    QPushButton *btnDial, *btnCancel;

    int GetDialKind() const;
    void SetDialKind(int kind);
    QString GetDialNumber() const;
    void SetNumber(const QString &number);
    void SelectEmployee(qint64 id) { SelectSubject(1, id); }
    void SelectContact(qint64 id) { SelectSubject(2, id); }
    void SelectCompany(qint64 id) { SelectSubject(3, id); }
    qint64 SelectedSubjectId(int kind) const;
    void UpdateControls() override;
    void InitTab() override;
    // Forgets the tab at once, so that the next dial opens a new one.
    void ReleaseFrame() override;
    void LoadHistory();
    void SaveHistory();
    void btnDialClick();
    void btnCancelClick();
    // Reloads the phone box of the kind for its selected subject, keeping the chosen number.
    void LoadPhones(int kind);
    void LoadSubjects(int kind, const QString &text);

    static const QString HistoryKey;
    // The one dial tab while it exists.
    static TfmCallCenterDial *Current();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectSubject(int kind, qint64 id);
    void FocusKindBox();
    TCallPickBox *SubjectBox(int kind) const;
    QComboBox *PhoneBox(int kind) const;
};
