/*
 * Shows the operators a connected server reports as rows of a tree and gives back the id of the
 * one chosen. The constructor builds the controls, sets the captions and then fills the list
 * through Refresh, which the refresh button runs again. Refresh leaves a status number and an id
 * in each row; Retranslate and GetSelectedOperatorId work from these alone and need no further
 * server call. SelectOperator wraps the whole in one modal run.
 */
#include "CallCenterOperatorsForm.h"

#include "CallCenterCommonRoutines.h"
#include "CallCenterForms.h"
#include "CallProcessor.h"
#include "Colors.h"
#include "ModalResult.h"
#include "TeleveerRoutines.h"
#include "Translator.h"
#include "WebButton.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;

namespace {

// The order must match the header labels set in Retranslate, because both address columns by
// position.
enum Column { StatusPicture, Name, ComputerName, LineName, LinePhoneNumber, StatusName, Id };

// A null pointer gives an empty string; anything else is read as UTF-8.
QString text(const char *value)
{
    return QString::fromUtf8(value ? value : "");
}

} // namespace

TfrmCallCenterOperators::TfrmCallCenterOperators(QWidget *parent) : TfrmEditTemplate(parent)
{
    setObjectName(u"frmCallCenterOperators"_s);
    auto *layout = new QVBoxLayout(pnlControls);
    layout->addWidget(morvane::i18n::translatedText(new QLabel(pnlControls), u"Registered operators"_s));
    grdData = new QTreeWidget(pnlControls);
    grdData->setObjectName(u"grdData"_s);
    grdData->setRootIsDecorated(false);
    grdData->setColumnHidden(Id, true);
    grdData->header()->setSectionResizeMode(StatusPicture, QHeaderView::ResizeToContents);
    layout->addWidget(grdData);
    // A double click on a row takes it as the choice, the same as pressing OK.
    connect(grdData, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });

    btnRefresh = new TWebStyleButton(Panel1);
    btnRefresh->setObjectName(u"btnRefresh"_s);
    btnRefresh->setColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonFace));
    btnRefresh->setActiveColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonHot));
    btnRefresh->setDownColor(morvane::controls::colorFromBgr(morvane::controls::clWebButtonDown));
    btnRefresh->loaded();
    // The cast is unchecked, so Panel1 must keep a horizontal box layout.
    static_cast<QHBoxLayout *>(Panel1->layout())->insertWidget(1, btnRefresh);
    connect(btnRefresh, &QAbstractButton::clicked, this, &TfrmCallCenterOperators::Refresh);

    Retranslate();
    resize(640, 360);
    Refresh();
}

void TfrmCallCenterOperators::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    if (!btnRefresh)
        return; // the base constructor's call
    grdData->setHeaderLabels({QString(), msg(u"Name"_s), msg(u"Computer name"_s), msg(u"Line name"_s),
                              msg(u"Phone number"_s), msg(u"Status"_s), u"ID"_s});
    btnRefresh->setText(msg(u"Refresh"_s));
    // Only the status captions depend on the language among the row texts; they are made again
    // from the number kept under UserRole.
    for (int i = 0; i < grdData->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = grdData->topLevelItem(i);
        row->setText(StatusName, GetStatusCaption(row->data(StatusName, Qt::UserRole).toInt()));
    }
    setWindowTitle(u"%1 [%2]"_s.arg(msg(u"Operators"_s), GetCallProcessor()->Settings().serverName));
}

// Without a connection the method returns before clearing, so the rows of the last successful fill
// stay visible. A refill does not keep the former selection: the first row becomes current.
void TfrmCallCenterOperators::Refresh()
{
    TCallProcessor *processor = GetCallProcessor();
    if (!processor->CheckConnected(true))
        return;
    // Raised while rows are cleared and added, so that code reacting to the tree can tell filling
    // from a user's action. It is lowered after the catch block, hence also when a CORBA call
    // fails.
    Filling = true;
    grdData->setUpdatesEnabled(false);
    grdData->clear();
    try {
        CallCenterConnection &connection = CallCenter();
        Operators_var operators = connection.environment->GetOperators();
        const CORBA::Long count = operators->GetItemsCount();
        for (CORBA::Long i = 0; i < count; ++i) {
            // The server hands out each operator as a stringified reference, which the ORB turns
            // back into an object. One that does not narrow to Operator is skipped, so there may
            // be fewer rows than count.
            CORBA::String_var reference = operators->GetItemReference(i);
            CORBA::Object_var object = connection.orb->string_to_object(reference.in());
            Operator_var item = Operator::_narrow(object);
            if (CORBA::is_nil(item))
                continue;
            // Read once, so that the icon, the caption and the stored number of a row agree even
            // if the operator changes status meanwhile.
            const int status = item->GetStatus();
            auto *row = new QTreeWidgetItem(grdData);
            const QStyle::StandardPixmap picture = status == OperatorReady  ? QStyle::SP_DialogYesButton
                                                   : status == OperatorBusy ? QStyle::SP_DialogNoButton
                                                                            : QStyle::SP_MediaPause;
            row->setIcon(StatusPicture, style()->standardIcon(picture));
            // The String_var frees the returned string at the end of the statement, after text()
            // has copied it.
            row->setText(Name, text(CORBA::String_var(item->GetObjectName()).in()));
            row->setText(ComputerName, text(CORBA::String_var(item->GetComputerName()).in()));
            row->setText(LineName, text(CORBA::String_var(item->GetLineName()).in()));
            row->setText(LinePhoneNumber, text(CORBA::String_var(item->GetLinePhoneNumber()).in()));
            row->setText(StatusName, GetStatusCaption(status));
            row->setData(StatusName, Qt::UserRole, status);
            row->setData(Id, Qt::DisplayRole, qint64(item->GetID()));
        }
    } catch (const CORBA::Exception &failure) {
        // Rows added before the failure stay in the list.
        processor->Host()->ShowError(CorbaFailureText(failure));
    }
    if (grdData->topLevelItemCount() > 0)
        grdData->setCurrentItem(grdData->topLevelItem(0));
    grdData->setUpdatesEnabled(true);
    Filling = false;
}

qint64 TfrmCallCenterOperators::GetSelectedOperatorId() const
{
    const QTreeWidgetItem *row = grdData->currentItem();
    return row ? row->data(Id, Qt::DisplayRole).toLongLong() : -1;
}

// The result is -1 both for a cancelled dialog and for OK on an empty list, so a caller cannot
// tell the two apart.
qint64 SelectOperator()
{
    TfrmCallCenterOperators dialog;
    return dialog.exec() == mrOk ? dialog.GetSelectedOperatorId() : -1;
}
