#pragma once

#include "DataSource.h"

#include <QDialog>
#include <QPointer>

#include <initializer_list>

class QFrame;
class QToolButton;
class TWebStyleButton;

// The base of every modal record editor and small dialog: OK and Cancel below a panel of
// editors bound to dsMainEdit. It never posts: OK closes with mrOk once the dataset's required
// fields are filled, so the caller decides what to do with the record.
class TfrmEditTemplate : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmEditTemplate(QWidget *parent = nullptr);

    QWidget *Panel1 = nullptr;
    TWebStyleButton *btnOK = nullptr;
    TWebStyleButton *btnCancel = nullptr;
    QWidget *pnlControls = nullptr; // descendants put their editors here
    QFrame *Shape1 = nullptr;
    morvane::db::DataSource *dsMainEdit = nullptr; // enabled exactly while the dialog is shown

    // The control focused when the dialog is shown; kept between uses.
    QPointer<QWidget> FocusControl;

    // Makes the first data-aware editor of form whose data field name contains the field name
    // or is contained in it the FocusControl ("LookupCompany" looks for "COMPANY").
    virtual void FindControlForField(QWidget *form, const QString &fieldName);
    virtual void FocusField(const QString &fieldName);

    void reject() override; // closing the window cancels

protected:
    // Descendants extend these and call the base first.
    virtual void FormShow();
    virtual void FormClose();
    virtual void btnOKClick();
    // Sets the translated captions; called at creation and on every change of language.
    virtual void Retranslate();

    // Focuses a control that can take it; one that is gone, hidden or disabled is left alone.
    void FocusIfPossible(QWidget *control);

    // A data-aware editor on pnlControls, bound to field of dsMainEdit.
    template <typename Editor> Editor *BoundEditor(const char *name, const char *field)
    {
        auto *editor = new Editor(pnlControls);
        editor->setObjectName(QString::fromLatin1(name));
        editor->SetDataField(QString::fromLatin1(field));
        editor->SetDataSource(dsMainEdit);
        return editor;
    }

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The "..." button beside an editor that picks its value from a dictionary.
QToolButton *PickerButton(QWidget *parent, const QString &name);
// Widgets side by side on one row of a dialog; the first takes the room left (stretch).
QWidget *EditorRow(QWidget *parent, std::initializer_list<QWidget *> widgets, int firstStretch = 1);

// F9 of an edit dialog: the dialog's active control's name without its first three characters,
// after "btn", names a web-style button that is clicked. False when there is none.
bool ClickPickerButton(QWidget *dialog);
