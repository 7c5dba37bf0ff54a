#pragma once

// The tab of one call on the main window's extra panel: the other party's number, the contacts
// and companies that have it, the task's subject, content and additional information, and the
// call's buttons.

#include "CallCentreServices.h"
#include "ExtraFrameTemplate.h"

#include <QComboBox>
#include <QDateTime>

class QAction;
class QCheckBox;
class QLineEdit;
class QTextEdit;
class QToolButton;
class QPushButton;

struct TCallDetails
{
    int Call = 0;
    quint8 Direction = 0; // 0 incoming, 1 outgoing
    QString Number;
    bool AddPhone = false;
    qint64 ContactId = 0; // 0 or less: none
    QString ContactName;
    bool CreateContact = false;
    qint64 CompanyId = 0;
    QString CompanyName;
    bool CreateCompany = false;
    QString Subject;
    QString Content;
    TCallAddInfoValues AddInfoValues;
    QDateTime StartedAt;
    QDateTime EndedAt;
};

// A pick box that tells when its list drops down and when it is left.
class TCallPickBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TCallPickBox(QWidget *parent);
    void showPopup() override;
    // The selected entry: the current one while the text is its text, else -1.
    int SelectedIndex() const;
signals:
    void DroppedDown();
    void Exited();
    void EditKeyPressed();

protected:
    // The box keeps the focus while its line edit shows the text, so both reach the box.
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

class TfmCallDetails : public TfmExtraTemplate
{
    Q_OBJECT
public:
    explicit TfmCallDetails(TWebTabSheet *sheet);
    ~TfmCallDetails() override;

    int Call = 0;
    quint8 Direction = 0;
    QString Number;
    qint64 ContactId = -1;
    qint64 CompanyId = -1;
    QDateTime StartedAt;
    bool ContactListDirty = false;
    bool CompanyListDirty = false;
    // While the tab completes its call: the end of that call asks nothing more.
    bool Completing = false;

    QWidget *pnlAddPhone;
    QCheckBox *chkAddPhone;
    QLabel *lblAddPhone;
    QToolButton *btnConnect, *btnCompleteAndCreate, *btnHold, *btnTransfer, *btnComplete;
    QLabel *lblPhoneNumber;
    TCallPickBox *edtContact, *edtCompany;
    QPushButton *btnContact, *btnGoToContact, *btnCompany, *btnGoToCompany;
    QCheckBox *chkCreateContact, *chkCreateCompany;
    QLineEdit *edtSubject;
    QTextEdit *edtContent;
    QMenu *pmnuCaption;
    QAction *miComplete;
    QAction *acnConnect, *acnCompleteAndCreate, *acnComplete, *acnHold, *acnTransfer;
    TCallAddInfoEditor AddInfo;

    void FillFromDetails(const TCallDetails &details);
    TCallDetails GetDetails();
    void SetNumber(const QString &number);
    void SetDirection(quint8 direction);
    void SetContactById(qint64 id);
    void SetCompanyById(qint64 id);
    int GetHoldType();
    void SetHoldType(int holdType);
    void UpdateControls() override;
    void InitTab() override;
    void AskRegisterCall();

    void btnContactClick();
    void btnCompanyClick();
    void btnGoToContactClick();
    void btnGoToCompanyClick();
    void btnConnectClick();
    // Tag 1 hold, 2 transfer: pressing the call's present kind releases it.
    void btnHoldClick(int tag);
    // Tag 1 also makes the records of the call; 0 only ends it.
    void btnCompleteAndCreateClick(int tag);
    void ResolveContact(bool withCompany);
    void ResolveCompany();

    // Every call tab of the program, oldest first.
    static QList<TfmCallDetails *> &Frames();

private:
    void UpdateButtons();
    void UpdateCaption();
    void LoadByName(TCallPickBox *box, int kind, const QString &text);
    void LoadByNumber(TCallPickBox *box, int kind);
    qint64 FindId(TCallPickBox *box, const QString &text) const;
    void SetById(TCallPickBox *box, int kind, qint64 id);
};
