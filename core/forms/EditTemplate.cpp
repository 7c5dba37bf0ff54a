/*
 * Provides the frame of a record's edit dialog: a panel for the editors above a row with OK and
 * Cancel. The data source is live only while the dialog is shown: showing enables it through
 * FormShow and hiding disables it through FormClose. OK checks the required fields and closes the
 * dialog only if they are filled; otherwise the editor bound to the missing field gets the focus.
 * The helpers at the end build editor rows and let F9 press the picker button that belongs to the
 * focused editor.
 */
#include "EditTemplate.h"

#include "Colors.h"
#include "DBEditors.h"
#include "ListRoutines.h"
#include "ModalResult.h"
#include "Translator.h"
#include "WebButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

using morvane::i18n::msg;

TfrmEditTemplate::TfrmEditTemplate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmEditTemplate"));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, morvane::controls::colorFromBgr(morvane::controls::clWebButtonFace));
    setPalette(palette);

    pnlControls = new QWidget(this);
    pnlControls->setObjectName(QStringLiteral("pnlControls"));
    pnlControls->setContentsMargins(7, 7, 7, 7);
    Shape1 = new QFrame(pnlControls);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFrameShadow(QFrame::Sunken);
    // The frame lies in no layout: it is lowered so that the editors stay above it, and
    // eventFilter keeps it as large as the panel.
    Shape1->lower();
    pnlControls->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    btnOK = new TWebStyleButton(Panel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new TWebStyleButton(Panel1);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setCancel(true);
    // Cancel carries its result itself, while OK has none, because btnOKClick must check the
    // record before the dialog may close.
    btnCancel->setModalResult(mrCancel);
    for (TWebStyleButton *button : {btnOK, btnCancel}) {
        button->setColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonFace));
        button->setActiveColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonHot));
        button->setDownColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonDown));
        button->loaded();
    }
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlControls, 1);
    layout->addWidget(Panel1);

    dsMainEdit = new morvane::db::DataSource(this);
    dsMainEdit->setObjectName(QStringLiteral("dsMainEdit"));
    dsMainEdit->setEnabled(false);

    connect(btnOK, &QAbstractButton::clicked, this, [this] { btnOKClick(); });
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    // The qualified name states what holds in a constructor anyway: overrides in derived dialogs
    // do not run yet.
    TfrmEditTemplate::Retranslate();
}

void TfrmEditTemplate::Retranslate()
{
    btnOK->setText(msg(QStringLiteral("OK")));
    btnCancel->setText(msg(QStringLiteral("Cancel")));
}

void TfrmEditTemplate::FormShow()
{
    FocusIfPossible(FocusControl);
    dsMainEdit->setEnabled(true);
}

void TfrmEditTemplate::FormClose()
{
    dsMainEdit->setEnabled(false);
}

void TfrmEditTemplate::FocusIfPossible(QWidget *control)
{
    // isVisibleTo(this) asks whether the control would show along with the dialog, so it leaves
    // out controls hidden themselves or lying on a hidden page.
    if (control && control->isEnabled() && control->isVisibleTo(this))
        control->setFocus(Qt::OtherFocusReason);
}

void TfrmEditTemplate::btnOKClick()
{
    // Takes the focus out of the current editor first, so one that stores its text on losing the
    // focus has done so before the check below.
    if (isVisible() && btnOK->isEnabled())
        btnOK->setFocus(Qt::OtherFocusReason);
    morvane::db::DataSet *dataSet = dsMainEdit->dataSet();
    morvane::db::Field *missing = nullptr;
    // With no dataset there is nothing to check and OK simply closes the dialog.
    if (!dataSet || CheckRequiredFields(*dataSet, &missing)) {
        if (isVisible())
            done(mrOk);
        return;
    }
    if (missing) {
        // FocusField only sets FocusControl; the next call moves the focus. If no editor matches,
        // FocusControl keeps its earlier value and that control gets the focus.
        FocusField(missing->fieldName());
        FocusIfPossible(FocusControl);
    }
}

void TfrmEditTemplate::FindControlForField(QWidget *form, const QString &fieldName)
{
    QString name = fieldName.toUpper();
    // The word is taken to stand in front, so its six letters are cut from the start:
    // "LookupCountry" becomes "COUNTRY". ICON is treated likewise with four.
    if (name.contains(QLatin1String("LOOKUP")))
        name.remove(0, 6);
    if (name.contains(QLatin1String("ICON")))
        name.remove(0, 4);
    if (name.isEmpty())
        return; // an empty name is part of nothing
    const QList<QWidget *> widgets = form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        const auto *editor = dynamic_cast<TDBEditor *>(widget);
        if (!editor || !editor->InFocusEditorSet())
            continue;
        const QString dataField = editor->DataField().toUpper();
        // Either name may contain the other: COUNTRY finds an editor on COUNTRYID, and COUNTRYNAME
        // finds one on COUNTRY. The first match wins, so short field names can match an editor
        // meant for another field.
        if (!dataField.isEmpty() && (dataField.contains(name) || name.contains(dataField))) {
            FocusControl = widget;
            return;
        }
    }
}

void TfrmEditTemplate::FocusField(const QString &fieldName)
{
    FindControlForField(this, fieldName);
}

// Escape arrives here too, so it ends the dialog with the same result as the Cancel button.
void TfrmEditTemplate::reject()
{
    done(mrCancel);
}

void TfrmEditTemplate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TfrmEditTemplate::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    // Only a real hide ends the session; minimizing sends a spontaneous event, and the data source
    // must stay enabled through it.
    if (!event->spontaneous())
        FormClose();
}

void TfrmEditTemplate::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F9 && event->modifiers() == Qt::NoModifier) {
        ClickPickerButton(this);
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TfrmEditTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlControls && event->type() == QEvent::Resize)
        Shape1->setGeometry(pnlControls->rect());
    return QDialog::eventFilter(watched, event);
}

namespace {
// The control the user works in: the focused widget, or the named editor an inner part of
// which (the line of a date or spin box) holds the focus.
QWidget *activeControl(QWidget *dialog)
{
    // Climbs from the focused widget past unnamed ones and Qt's inner parts. Focus in
    // "qt_spinbox_lineedit" inside "edtDate" gives edtDate; reaching the dialog itself gives null.
    QWidget *w = dialog->focusWidget();
    while (w && w != dialog &&
           (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))))
        w = w->parentWidget();
    return w == dialog ? nullptr : w;
}
} // namespace

bool ClickPickerButton(QWidget *dialog)
{
    const QWidget *control = dialog ? activeControl(dialog) : nullptr;
    if (!control)
        return false;
    // Swaps the three-letter prefix of the editor's name, so "edtCompany" looks for "btnCompany".
    // Renaming either control alone breaks the F9 key for that pair.
    const QString buttonName = QStringLiteral("btn") + control->objectName().mid(3);
    auto *button = dialog->findChild<TWebStyleButton *>(buttonName);
    if (!button)
        return false;
    button->click();
    return true;
}

QToolButton *PickerButton(QWidget *parent, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QStringLiteral("..."));
    return button;
}

QWidget *EditorRow(QWidget *parent, std::initializer_list<QWidget *> widgets, int firstStretch)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    bool first = true;
    for (QWidget *w : widgets) {
        // Only the first widget gets the stretch. With firstStretch 1, an editor followed by a
        // picker button takes up the spare width and the button keeps its size.
        line->addWidget(w, first ? firstStretch : 0);
        first = false;
    }
    return row;
}
