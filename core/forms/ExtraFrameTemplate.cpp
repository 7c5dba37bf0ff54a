/*
 * Places a tool frame on its tab sheet, decides when the panel around it is seen, and controls
 * when the frame goes away. One process-wide host pointer, null until the main window registers,
 * switches ShowTab and ReleaseFrame between the host and a fallback that works on the page control
 * and the sheet directly. BeginBusy and EndBusy count nested operations, and a release asked for
 * in between waits until the count is back at zero.
 */
#include "ExtraFrameTemplate.h"

#include "Connection.h"
#include "ConnectionDataModule.h"
#include "DbError.h"
#include "DestroyerLib.h"
#include "WebFlatPanel.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

// Returned by reference, so that SetExtraPanelHost can exchange the pointer in place.
IExtraPanelHost *&host()
{
    static IExtraPanelHost *registered = nullptr;
    return registered;
}

} // namespace

IExtraPanelHost *SetExtraPanelHost(IExtraPanelHost *newHost)
{
    return std::exchange(host(), newHost);
}

TfmExtraTemplate::TfmExtraTemplate(TWebTabSheet *sheet) : QFrame(nullptr), Sheet(sheet)
{
    setParent(sheet);
    auto *sheetLayout = sheet->layout() ? sheet->layout() : new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(this);

    // The strip is a child of the frame but in no layout, so FrameResize has to give it its size.
    pnlMessage = new TWebFlatPanel(this);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    pnlMessage->move(4, 4);
    auto *messageLayout = new QHBoxLayout(pnlMessage);
    messageLayout->setContentsMargins(4, 4, 4, 4);
    imgMessage = new QLabel(pnlMessage);
    imgMessage->setObjectName(u"imgMessage"_s);
    imgMessage->setFixedSize(16, 16);
    lblMessage = new QLabel(pnlMessage);
    lblMessage->setObjectName(u"lblMessage"_s);
    lblMessage->setWordWrap(true);
    messageLayout->addWidget(imgMessage);
    messageLayout->addWidget(lblMessage, 1);
    for (QStyle::StandardPixmap icon : {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxWarning,
                                        QStyle::SP_MessageBoxCritical, QStyle::SP_MessageBoxQuestion})
        imgsMessageType << style()->standardIcon(icon).pixmap(16, 16);
    SetMessageKind(0);
}

void TfmExtraTemplate::FillListFromSql(QComboBox *editor, const QString &sql,
                                       const morvane::db::Params &params, const QString &idField,
                                       const QString &nameField)
{
    // The query and the check of both columns come before the editor is touched, so an exception
    // from either leaves the old items in place.
    const morvane::db::ResultSet result = dmConnection->ADOConnection().query(sql, params);
    const int id = result.indexOf(idField);
    const int name = result.indexOf(nameField);
    if (id < 0 || name < 0)
        throw morvane::db::DbError(u"The list query has no field %1"_s.arg(id < 0 ? idField : nameField));
    editor->setUpdatesEnabled(false);
    editor->clear();
    for (const morvane::db::Row &row : result.rows)
        editor->addItem(row[std::size_t(name)].toString(), row[std::size_t(id)].toInt());
    editor->setUpdatesEnabled(true);
}

void TfmExtraTemplate::ShowTab(bool visible)
{
    Sheet->SetTabVisible(visible);
    TCustomWebPageControl *pages = Sheet->PageControl();
    if (visible) {
        if (pages)
            pages->SetActivePage(Sheet);
        UpdateControls();
    }
    // Counted after this sheet has changed: hiding the last visible tab gives 0 and the panel goes
    // too.
    int shown = 0;
    for (int i = 0; pages && i < pages->GetPageCount(); ++i)
        shown += pages->GetPage(i)->TabVisible() ? 1 : 0;
    if (IExtraPanelHost *h = host())
        h->SetExtraPanelVisible(shown > 0);
    else if (pages)
        pages->setVisible(shown > 0); // no main window yet: the page control stands for the panel
}

void TfmExtraTemplate::BeginBusy()
{
    ++BusyCount;
}

// After two calls of BeginBusy the first EndBusy only lowers the count to 1; the second reaches 0
// and carries out a pending release. An extra call leaves the count at 0.
void TfmExtraTemplate::EndBusy()
{
    if (BusyCount > 0)
        --BusyCount;
    if (BusyCount == 0 && ReleasePending)
        ReleaseFrame();
}

void TfmExtraTemplate::ReleaseFrame()
{
    if (BusyCount != 0) {
        ReleasePending = true;
        return;
    }
    ReleasePending = false;
    if (IExtraPanelHost *h = host()) {
        h->CloseExtraTab(this);
        return;
    }
    Sheet->SetTabVisible(false);
    DestroyLater(this);
    DestroyLater(Sheet);
}

void TfmExtraTemplate::SetTabCaption(const QString &caption)
{
    Sheet->SetCaption(caption);
}

void TfmExtraTemplate::SetTabHighlighted(bool highlighted)
{
    Sheet->SetHighlighted(highlighted);
}

void TfmExtraTemplate::SetTabImageIndex(int index)
{
    Sheet->SetImageIndex(index);
}

void TfmExtraTemplate::SetMessageText(const QString &text)
{
    lblMessage->setText(text);
}

// Kinds count from 1 and the icons from 0, so kind 2 shows the second icon, the warning. A kind
// above 4 shows the strip without an icon.
void TfmExtraTemplate::SetMessageKind(quint8 kind)
{
    MessageKind = kind;
    pnlMessage->setVisible(kind != 0);
    if (kind == 0 || kind > imgsMessageType.size())
        imgMessage->clear();
    else
        imgMessage->setPixmap(imgsMessageType[kind - 1]);
}

void TfmExtraTemplate::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    FrameResize();
}

// With the strip at x = 4, a frame 300 wide gives it 300 - 8 = 292.
void TfmExtraTemplate::FrameResize()
{
    // Equal margins on both sides.
    pnlMessage->resize(width() - 2 * pnlMessage->x(), pnlMessage->sizeHint().height());
}
