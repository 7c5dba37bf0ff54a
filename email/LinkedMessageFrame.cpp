/*
 * Shows the mail messages linked to one record in a grid and lets the user open one or go to it in
 * the mail section. SetLinkTable names the table that ties messages to the kind of record and has
 * to come before LoadMessages, which otherwise leaves the list closed. LoadMessages builds the
 * query, opens the list and attaches it to the grid the first time. The menu items and the double
 * click then work on the list's current row.
 */
#include "LinkedMessageFrame.h"

#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataModuleLists.h"
#include "DataSet.h"
#include "Error.h"
#include "ListColumns.h"
#include "MailWindowRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::i18n::msg;

namespace {

// Every "XXX" stands for the link table; the record and the user are bound.
const QString kLinkTemplate =
    u"SELECT xr_mailmessage.id, xr_mailmessage.mark, xr_mailmessage.files, xr_mailmessage.priority, "
    u"xr_mailmessage.sendername, xr_mailmessage.senderaddress, xr_mailmessage.messagesubject, "
    u"xr_mailmessage.messagedate, xr_mailmessage.createdate FROM XXX INNER JOIN xr_mailmessage ON "
    u"XXX.message_id = xr_mailmessage.id WHERE XXX.subj_id = :Subj_id AND xr_mailmessage.id IN "
    u"(SELECT subj_id FROM xr_admmessageright WHERE canread = 1 AND (contact_id = :Contact_id OR "
    u"group_id IN (SELECT group_id FROM xr_contactingroup WHERE contact_id = :Contact_id)))"_s;

// A table added here needs the columns message_id and subj_id, since the query joins on the one
// and filters on the other.
const QStringList &linkTables()
{
    static const QStringList tables = {u"xr_CompanyInMessage"_s, u"xr_ContactInMessage"_s,
                                       u"xr_SaleInMessage"_s};
    return tables;
}

// Reads the given row rather than the current one, because pictures are needed for rows all over
// the grid. An empty field gives 0, so a message without a mark shows as unread.
int rowValue(const DataSet &list, int row, const char16_t *field)
{
    return list.valueAt(row, list.field(QString::fromUtf16(field)).index()).toInt();
}

// A QPixmap needs the running application, so the callers keep their pictures in local statics,
// drawn at first use, and not in globals.
QPixmap glyph(const std::function<void(QPainter &)> &paint)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p);
    return pixmap;
}

// A closed envelope for an unread message (marks 0, 3, 5), an open one for a read one; a reply
// or a forward carries its arrow.
QPixmap markImage(const DataSet &list, int row)
{
    const int mark = rowValue(list, row, u"mark");
    static const QPixmap unread = glyph([](QPainter &p) {
        p.setPen(QColor(0x40, 0x40, 0x80));
        p.setBrush(QColor(0xFF, 0xE8, 0x90));
        p.drawRect(1, 4, 13, 9);
        p.drawPolyline(QPolygon({{1, 4}, {7, 9}, {14, 4}}));
    });
    static const QPixmap read = glyph([](QPainter &p) {
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.setBrush(Qt::white);
        p.drawRect(1, 6, 13, 8);
        p.drawPolyline(QPolygon({{1, 6}, {7, 1}, {14, 6}}));
    });
    const bool isUnread = mark == 0 || mark == 3 || mark == 5;
    // A copy, so the arrow painted below does not end up in the shared envelope picture.
    QPixmap base = isUnread ? unread : read;
    // Marks 3 and 4 get a green arrow, 5 and 6 a blue one. Mark 5, for example, is a closed
    // envelope with a blue arrow, mark 4 an open one with a green arrow.
    if (mark >= 3 && mark <= 6) {
        QPainter p(&base);
        p.setPen(QPen(mark <= 4 ? QColor(0x20, 0x80, 0x20) : QColor(0x20, 0x40, 0xC0), 2));
        p.drawLine(9, 12, 15, 12);
        p.drawLine(12, 9, 15, 12);
    }
    return base;
}

QPixmap filesImage(const DataSet &list, int row)
{
    if (rowValue(list, row, u"files") == 0)
        return {};
    static const QPixmap clip = glyph([](QPainter &p) {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(5, 1, 6, 13), 3, 3);
        p.drawLine(QPointF(8, 4), QPointF(8, 11));
    });
    return clip;
}

QPixmap priorityImage(const DataSet &list, int row)
{
    // Only 1 (a red exclamation mark) and 5 (a blue arrow down) have a picture; other values, an
    // empty field among them, give a null one.
    const int priority = rowValue(list, row, u"priority");
    if (priority == 1) {
        static const QPixmap high = glyph([](QPainter &p) {
            p.setPen(QPen(Qt::red, 2.5));
            p.drawLine(8, 2, 8, 10);
            p.drawPoint(8, 14);
        });
        return high;
    }
    if (priority == 5) {
        static const QPixmap low = glyph([](QPainter &p) {
            p.setPen(QPen(Qt::blue, 2));
            p.drawLine(8, 2, 8, 13);
            p.drawLine(4, 9, 8, 13);
            p.drawLine(12, 9, 8, 13);
        });
        return low;
    }
    return {};
}

const TListLayout &linkedLayout()
{
    // The field names have to match both the SELECT of kLinkTemplate and the list made in the
    // constructor, so a new column means a change in all three places.
    static const TListLayout layout{{{u"mark", nullptr, TColumnShow::Image, markImage},
                                     {u"files", nullptr, TColumnShow::Image, filesImage},
                                     {u"priority", nullptr, TColumnShow::Image, priorityImage},
                                     {u"messagedate", u"MessageDate"},
                                     {u"createdate", u"CreateDate"},
                                     {u"sendername", u"eSenderName:"},
                                     {u"senderaddress", u"ESenderAddr:"},
                                     {u"messagesubject", u"Subject"}},
                                    {},
                                    {},
                                    true};
    return layout;
}

} // namespace

TfmLinkedMessage::TfmLinkedMessage(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"fmLinkedMessage"_s);
    using namespace list_types;
    // Created without a query, because its text depends on the link table and is put together in
    // LoadMessages.
    cdLinkedMessage = CreateList(this, "cdLinkedMessage", QString(),
                                 {{"mark", Int},
                                  {"files", Int},
                                  {"priority", Int},
                                  {"sendername", Str},
                                  {"senderaddress", Str},
                                  {"messagesubject", Str},
                                  {"messagedate", Date},
                                  {"createdate", Date}});
    cdLinkedMessage->setReadOnly(true);
    grdLinkedMessage = new morvane::grid::DataGrid(this);
    grdLinkedMessage->setObjectName(u"grdLinkedMessage"_s);
    grdLinkedMessage->setRegistryPath(u"\\Software\\Morvane\\CRM\\fmEmail\\grdLinkedMessage"_s);
    grdLinkedMessage->setCellStyleHook(GetGridStripeColor);
    // Several rows can be selected, but the commands of the menu take the current row alone.
    grdLinkedMessage->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grdLinkedMessage);

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(u"pmGrid"_s);
    miShowMessage = pmGrid->addAction(QString());
    miShowMessage->setObjectName(u"miShowMessage"_s);
    QFont bold = miShowMessage->font();
    bold.setBold(true);
    miShowMessage->setFont(bold); // the default item
    miGoToMessage = pmGrid->addAction(QString());
    miGoToMessage->setObjectName(u"miGoToMessage"_s);
    connect(miShowMessage, &QAction::triggered, this, morvane::guarded([this] { ShowMessage(); }));
    connect(miGoToMessage, &QAction::triggered, this, morvane::guarded([this] { GoToMessage(); }));
    grdLinkedMessage->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdLinkedMessage->view(), &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)
            return;
        // The current row may have changed since the last load, so the items are brought up to
        // date before the menu shows.
        UpdateMenu();
        pmGrid->popup(grdLinkedMessage->view()->viewport()->mapToGlobal(at));
    });
    connect(grdLinkedMessage, &morvane::grid::DataGrid::nodeDoubleClicked, this, morvane::guarded([this] {
                if (miShowMessage->isEnabled())
                    ShowMessage();
            }));
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            &TfmLinkedMessage::retranslate);
    retranslate();
    // No list is open yet, so both items start out disabled.
    UpdateMenu();
}

void TfmLinkedMessage::retranslate()
{
    miShowMessage->setText(msg(u"Show message..."_s));
    miGoToMessage->setText(msg(u"Go to message..."_s));
    // Headings are renewed only on an open list; the first LoadMessages sets them up through
    // ShowListColumns.
    if (cdLinkedMessage->isActive())
        HeadListColumns(*grdLinkedMessage, linkedLayout());
}

void TfmLinkedMessage::SetLinkTable(const QString &name)
{
    // The name goes into the query's text, so only the known tables are taken.
    for (const QString &table : linkTables())
        if (table.compare(name, Qt::CaseInsensitive) == 0) {
            // Keeps the spelling of the known table, not the caller's. An unknown name throws and
            // leaves the earlier table in place.
            LinkTable = table;
            return;
        }
    throw morvane::Error(u"Unknown link table of messages: "_s + name);
}

void TfmLinkedMessage::LoadMessages(qint64 recordId)
{
    // Its destructor updates the menu on each way out: after a load, on the early return without a
    // table, and when opening the list throws.
    struct UpdateAnyway
    {
        TfmLinkedMessage *frame;
        ~UpdateAnyway() { frame->UpdateMenu(); }
    } update{this};
    // Closed before anything can fail, so the messages of the previous record cannot be opened
    // under the new one.
    cdLinkedMessage->close();
    if (LinkTable.isEmpty())
        return;
    QString sql = kLinkTemplate;
    // The table name appears three times, in the FROM, the join and the WHERE. A table name cannot
    // be bound as a parameter, so it is put into the text.
    ReplaceAll(sql, u"XXX"_s, LinkTable);
    cdLinkedMessage->setSql(sql);
    cdLinkedMessage->setParam(u"Subj_id"_s, recordId);
    // Limits the list to messages the user may read, by a right of their own or one of a group
    // they belong to. One value serves both places the query names it.
    cdLinkedMessage->setParam(u"Contact_id"_s, CurrentUserId);
    OpenList(*dmConnection, *cdLinkedMessage);
    // The grid is attached only after the list is open, and only once; later loads reuse the same
    // list and columns.
    const bool first = grdLinkedMessage->dataSet() != cdLinkedMessage;
    if (first) {
        grdLinkedMessage->setDataSet(cdLinkedMessage);
        ShowListColumns(*grdLinkedMessage, linkedLayout());
    }
}

// Returns 0 when the list is closed or empty, which the callers take as no message.
qint64 TfmLinkedMessage::currentId() const
{
    if (!cdLinkedMessage->isActive() || cdLinkedMessage->isEmpty())
        return 0;
    return cdLinkedMessage->field(u"id"_s).value().toLongLong();
}

void TfmLinkedMessage::UpdateMenu()
{
    miShowMessage->setEnabled(currentId() > 0);
    miGoToMessage->setEnabled(miShowMessage->isEnabled());
}

void TfmLinkedMessage::ShowMessage()
{
    if (const qint64 id = currentId())
        OpenMessageEditor(id, 0, true, emOpen, false);
}

void TfmLinkedMessage::GoToMessage()
{
    // Without a handler in ShowInEmailSection the command ends quietly, even though its menu item
    // is enabled.
    if (const qint64 id = currentId(); id > 0 && ShowInEmailSection)
        ShowInEmailSection(id);
}
