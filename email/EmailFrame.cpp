/*
 * Runs the e-mail section: the focused folder decides which messages are listed, and the focused
 * message decides what the active detail tab shows. Tree focus goes through treeFocusChanged and
 * FolderChanged to ReloadFolderMessages; list focus goes through listFocusChanged to
 * RefreshDetails. The data sets belong to dmEmail, so the frame keeps their SQL at construction
 * and builds each later query from that text. m_reloading mutes list focus changes during a
 * reload, while LayoutFolderId and LastCurrentMessageId remember what has been handled, so
 * repeated signals cost nothing.
 */
#include "EmailFrame.h"

#include "AdminDataModule.h"
#include "CellStyle.h"
#include "ConnectionDataModule.h"
#include "DataGrid.h"
#include "DataSet.h"
#include "DataTreeList.h"
#include "EmailDataModule.h"
#include "EmailGroupEdit.h"
#include "Error.h"
#include "Field.h"
#include "FilterFrameTemplate.h"
#include "ListColumns.h"
#include "MailWindowRoutines.h"
#include "MessageEditorHost.h"
#include "MessageWindow.h"
#include "PluginDataModule.h"
#include "PluginInterface.h"
#include "RegistryRoutines.h"
#include "RightsFrame.h"
#include "SectionWidgets.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesGrid.h"
#include "ServiceRoutinesRowColors.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebLabel.h"
#include "WebPageControl.h"
#include "WebPanel.h"

#include <QAction>
#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::grid::DataGrid;
using morvane::i18n::msg;

// This text and lastFilterParams form one pair: ReloadMailList writes both, and
// ReloadFolderMessages replays both for the next folder. Changing one alone would leave a
// condition without its values, or values without a condition. Being static, the pair outlives a
// single frame.
QString TfmEmail::LastMailFilter;
qint64 TfmEmail::LastCurrentMessageId = 0;

namespace {

// The pointer clears itself when the frame is destroyed, so EmailFrame() returns null rather than
// a dangling address.
QPointer<TfmEmail> emailFrame;
// The parameters of LastMailFilter.
morvane::db::Params lastFilterParams;

const QString scrollKey = u"\\Software\\Morvane\\CRM\\fmEmail\\Scroll"_s;
const QString gridStateKey = u"\\Software\\Morvane\\CRM\\fmEmail\\GridState"_s;

// Guards the reads of the current record: a null, closed or empty data set all count as having no
// rows.
bool hasRows(const DataSet *ds)
{
    return ds && ds->isActive() && !ds->isEmpty();
}

// Reads any row without moving the current record, which painting must not do. A null data set, a
// negative row or an absent column gives an invalid QVariant, and its toInt() is 0. Callers see
// that as an ordinary zero: a row lacking the mark column would get the sign of mark 0.
QVariant valueOf(const DataSet *ds, int row, const QString &field)
{
    const morvane::db::Field *f = ds && row >= 0 ? ds->findField(field) : nullptr;
    return f ? ds->valueAt(row, f->index()) : QVariant();
}

// A small sign drawn in place of an icon set: the shape and colour tell the kinds apart.
QPixmap sign(const QString &glyph, const QColor &color, bool filled)
{
    // The pixmap starts transparent so the row's own background shows through. An empty glyph with
    // filled set leaves just the rounded box, which is how mark 0 is drawn.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (filled) {
        p.setBrush(color.lighter(170));
        p.setPen(color);
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 2, 2);
    }
    QFont font = p.font();
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(color);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return pixmap;
}

// Each mark has its own sign: unread ones filled, replies and forwards with an arrow.
QPixmap markImage(const DataSet &list, int row)
{
    // Marks 0, 3 and 5 get the filled box. The list's style hook tests the same three values for
    // outgoing messages, so a new mark has to be added in both places. An unknown value draws
    // nothing.
    switch (valueOf(&list, row, u"mark"_s).toInt()) {
    case 0:
        return sign(QString(), QColor(0, 0, 160), true);
    case 1:
    case 2:
        return sign(u"\u2713"_s, QColor(90, 90, 90), false);
    case 3:
        return sign(u"\u21b6"_s, QColor(0, 0, 160), true);
    case 4:
        return sign(u"\u21b6"_s, QColor(90, 90, 90), false);
    case 5:
        return sign(u"\u21b7"_s, QColor(0, 0, 160), true);
    case 6:
        return sign(u"\u21b7"_s, QColor(90, 90, 90), false);
    default:
        return {};
    }
}

QPixmap attachImage(const DataSet &list, int row)
{
    // Only the exact value 1 draws the sign; null, 0 and other numbers leave the cell blank.
    return valueOf(&list, row, u"files"_s).toInt() == 1 ? sign(u"@"_s, QColor(60, 60, 60), false) : QPixmap();
}

QPixmap priorityImage(const DataSet &list, int row)
{
    // Only the two ends, 1 and 5, are marked. The values between them, and a missing priority read
    // as 0, leave the cell blank so the marked rows stand out.
    switch (valueOf(&list, row, u"priority"_s).toInt()) {
    case 1:
        return sign(u"!"_s, QColor(200, 0, 0), false);
    case 5:
        return sign(u"\u2193"_s, QColor(0, 0, 200), false);
    default:
        return {};
    }
}

const TListLayout &listLayout()
{
    // Built once and shared by ShowListColumns and HeadListColumns, so the column set and its
    // headings come from the same table. messagetype and FullStyle have no heading here but are
    // still needed: the style hook reads the first and the From line of the message tab reads the
    // second.
    static const TListLayout layout{
        {{u"mark", u"Status", TColumnShow::Image, markImage},
         {u"files", u"Attachments", TColumnShow::Image, attachImage},
         {u"priority", u"Priority", TColumnShow::Image, priorityImage},
         {u"sendername", u"Sendername"},
         {u"messagesubject", u"Messagesubject"},
         {u"messagedate", u"MessagDate"},
         {u"createdate", u"CreateDate"},
         {u"charset", u"Charset"},
         {u"senderaddress", u"SenderAddress"},
         {u"Recipients", u"Recipients"},
         {u"Account", u"MessageAccount"}},
        {u"messagestatus", u"contenttype", u"messagesize", u"FullStyle", u"messagetype"},
        [](const QString &field) {
            static const QStringList shown{u"mark"_s,       u"files"_s,          u"priority"_s,
                                           u"sendername"_s, u"messagesubject"_s, u"messagedate"_s,
                                           u"createdate"_s};
            return shown.contains(field, Qt::CaseInsensitive);
        },
        true};
    return layout;
}

TListLayout linkLayout(std::vector<TListColumn> columns, std::vector<QStringView> inner)
{
    return {std::move(columns), std::move(inner), nullptr, true};
}

const TListLayout &companyLinkLayout()
{
    static const TListLayout layout =
        linkLayout({{u"Name", u"Company"}}, {u"Message_id", u"WEBAddress", u"SingleCompany", u"Subj_id"});
    return layout;
}

const TListLayout &contactLinkLayout()
{
    static const TListLayout layout =
        linkLayout({{u"ContactName", u"Contact"}}, {u"Message_id", u"IsWorker", u"SingleUser", u"Subj_id"});
    return layout;
}

const TListLayout &saleLinkLayout()
{
    static const TListLayout layout = linkLayout({{u"Subj_id", u"ID"},
                                                  {u"CloseByDate", u"Closed by"},
                                                  {u"Name", u"ProjectName"},
                                                  {u"CompanyName", u"CompanyName"},
                                                  {u"SaleStateName", u"Status"},
                                                  {u"Amount", u"Amount"},
                                                  {u"Probability", u"Probability"},
                                                  {u"StartDate", u"Start date"},
                                                  {u"ActualCloseDate", u"ActualCloseDate"},
                                                  {u"ResponsibleName", u"Responsible person"}},
                                                 {u"Message_id", u"color", u"SaleState_id"});
    return layout;
}

// The folder names: bold with the unread count after them in blue; only user folders are
// renamed in place.
class FolderDelegate : public QStyledItemDelegate
{
public:
    // The tree is also the delegate's QObject parent, so it owns the delegate, and m_tree stays
    // valid for as long as the delegate can be asked to paint.
    FolderDelegate(morvane::grid::DataTreeList *tree) : QStyledItemDelegate(tree), m_tree(tree) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const int row = m_tree->sourceRowOf(index);
        const DataSet *ds = m_tree->dataSet();
        const int unread = valueOf(ds, row, u"UnRead"_s).toInt();
        const QString name = opt.text;
        // The style draws the background, selection and the rest of the item without text. The
        // name is then painted by hand, because one item text cannot carry two fonts and two
        // colours.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(2, 0, 0, 0);
        painter->save();
        QFont font = opt.font;
        font.setBold(unread > 0);
        painter->setFont(font);
        painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                             : QPalette::Text));
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, name);
        if (unread > 0) {
            // Measured while the font is still bold, as the name was just drawn in bold. Measuring
            // after setBold(false) would give a smaller width and push the count into the name. A
            // name 60 pixels wide puts the count 65 pixels from the left edge of the text.
            const int width = QFontMetrics(font).horizontalAdvance(name);
            font.setBold(false);
            painter->setFont(font);
            painter->setPen(QColor(0, 0, 255));
            painter->drawText(text.adjusted(width + 5, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              u'(' + QString::number(unread) + u')');
        }
        painter->restore();
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const QVariant code = valueOf(m_tree->dataSet(), m_tree->sourceRowOf(index), u"SysCode"_s);
        // Returning no editor is what stops renaming in place: the edit key and the click on a
        // selected item then have no effect on a system folder.
        if (IsSystemFolderCode(code))
            return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

    // The new name is posted at once; the store's refusal leaves the old one.
    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        auto *line = qobject_cast<QLineEdit *>(editor);
        DataSet *ds = m_tree->dataSet();
        const int row = m_tree->sourceRowOf(index);
        // An unchanged name returns before the data set is touched, so opening and closing the
        // editor writes nothing.
        if (!line || !ds || row < 0 || line->text() == valueOf(ds, row, u"Name"_s).toString())
            return;
        const QVariant id = valueOf(ds, row, u"id"_s);
        const QString name = line->text();
        morvane::runGuarded([&] {
            try {
                // The edit works on the current record, so the data set is first moved to the
                // folder by its id. If the folder has vanished meanwhile, locate fails and nothing
                // is written.
                if (ds->locate(u"id"_s, id)) {
                    ds->edit();
                    ds->field(u"Name"_s).setValue(name);
                    ds->post();
                }
            } catch (...) {
                // A failed post can leave the data set in edit state. Cancelling brings back the
                // old name and the Browse state that FolderChanged and ReloadFolderMessages
                // require before they load a folder. The exception goes on to runGuarded.
                if (ds->state() != DataSetState::Browse)
                    ds->cancel();
                throw;
            }
        });
    }

private:
    morvane::grid::DataTreeList *m_tree;
};

// A link tab: its grid over the link list and Add... and Delete... under it.
DataGrid *linkTab(TWebTabSheet *page, const QString &name, const QString &registryPath, DataSet *list,
                  TWebStyleButton *&add, TWebStyleButton *&remove, const QString &what)
{
    auto *grid = new DataGrid(page);
    grid->setObjectName(name);
    grid->setKeyField(u"id"_s);
    grid->setRegistryPath(registryPath);
    grid->setDataSet(list);
    page->layout()->addWidget(grid);
    auto *strip = new QWidget(page);
    auto *layout = new QHBoxLayout(strip);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addStretch(1);
    // The suffix completes the object name, so Company gives btnAddCompany and btnDeleteCompany.
    // Both buttons are returned through the reference parameters into the frame's own members.
    add = AddWebButton(strip, layout, u"btnAdd"_s + what);
    remove = AddWebButton(strip, layout, u"btnDelete"_s + what);
    page->layout()->addWidget(strip);
    return grid;
}

} // namespace

TfmEmail *EmailFrame()
{
    return emailFrame;
}

// The notice reaches WMMailChanged through the frame's message window, which passes wParam on
// unchanged. While no mail section exists it is dropped, and the next frame loads its data afresh.
void PostMailChanged(quint64 wParam)
{
    if (emailFrame)
        morvane::messages::PostMessage(emailFrame->MessageWindow, TfmEmail::WM_MAILCHANGED,
                                       morvane::messages::WParam(wParam), 0);
}

QString TfmEmail::LastFilterFileName()
{
    return TfmFilterTemplate::LastFilterFile(u"LastEmailFilter.flt"_s);
}

TfmEmail::TfmEmail(QWidget *owner, TfmFilterTemplate *filter)
    : TfmInnerTemplate(owner, u"fmEmail"_s), m_filter(filter)
{
    // From here on EmailFrame() and PostMailChanged can reach a frame that is still being built.
    // m_built stays false until the end of the constructor, so the handlers that need the controls
    // return early.
    emailFrame = this;
    // The list's SQL is kept before this frame adds a condition to it. Every reload starts from
    // this text, so a new filter replaces the previous one instead of being joined to it. The link
    // lists are kept in the same way for the rights clause in reloadDetail.
    m_listTemplate = dmEmail->cdMailList->sql();
    for (DataSet *links :
         {dmEmail->cdCompanyInMessage, dmEmail->cdContactInMessage, dmEmail->cdSaleInMessage})
        m_linkSql[links] = links->sql();
    MessageWindow = new morvane::messages::MessageWindow(
        [this](quint32 message, morvane::messages::WParam wParam, morvane::messages::LParam) {
            // Other messages are ignored. runGuarded keeps an exception from the refresh inside
            // the handler instead of letting it leave through the window callback.
            if (message == WM_MAILCHANGED)
                morvane::runGuarded([this, wParam] { WMMailChanged(quint64(wParam)); });
            return morvane::messages::LResult(0);
        },
        this);

    // The commands of the side panel, then the filter.
    pnlAdditional->hide();
    auto *service = new QVBoxLayout(sbActions->widget());
    service->setContentsMargins(8, 4, 4, 4);
    QWidget *side = sbActions->widget();
    lblSendReceive = SideActionLabel(side, service, u"lblSendReceive"_s);
    lblSend = SideActionLabel(side, service, u"lblSend"_s);
    lblReceive = SideActionLabel(side, service, u"lblReceive"_s);
    lblCreateFromTemplate = SideActionLabel(side, service, u"lblCreateFromTemplate"_s);
    lblPrintMessage = SideActionLabel(side, service, u"lblPrintMessage"_s);
    lblAddSender = SideActionLabel(side, service, u"lblAddSender"_s);
    lblAccounts = SideActionLabel(side, service, u"lblAccounts"_s);
    lblRules = SideActionLabel(side, service, u"lblRules"_s);
    lblTemplates = SideActionLabel(side, service, u"lblTemplates"_s);
    lblSettings = SideActionLabel(side, service, u"lblSettings"_s);
    service->addStretch(1);
    pnlFilters = SidePanel(spActions, u"pnlFilters"_s, u"\\Software\\Morvane\\CRM\\Contacts\\Filters"_s);
    pnlFilters->setOpenHeight(220);
    auto *filterLayout = new QVBoxLayout(pnlFilters->content());
    filterLayout->setContentsMargins(0, 0, 0, 0);
    spActions->addWidget(pnlFilters);
    if (m_filter) {
        // The filter comes from outside and becomes a child of the panel, so from now on it is
        // destroyed together with the frame.
        m_filter->setParent(pnlFilters->content());
        filterLayout->addWidget(m_filter);
        m_filter->pnlSaveForGroup->hide();
        m_filter->OnApply = [this] { morvane::runGuarded([this] { ReloadMailList(); }); };
        m_filter->show();
    }

    // The folders beside the list; the account warning over it; the message's tabs under it.
    spFolders = new QSplitter(Qt::Horizontal, tsMain);
    spFolders->setObjectName(u"spFolders"_s);
    // replaceWidget hands back the layout item of the old widget, and the caller has to free it.
    // The delete removes just that item; pnlGridAndButtons itself lives on and is moved into
    // spDetail further down.
    delete tsMain->layout()->replaceWidget(pnlGridAndButtons, spFolders);
    tlGroup = new morvane::grid::DataTreeList(spFolders);
    tlGroup->setObjectName(u"tlGroup"_s);
    tlGroup->setKeyField(u"id"_s);
    tlGroup->setParentField(u"Parent_id"_s);
    tlGroup->view()->setHeaderHidden(true);
    tlGroup->view()->setItemDelegate(new FolderDelegate(tlGroup));
    tlGroup->view()->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    tlGroup->setDataSet(dmEmail->cdMailGroup);
    auto *right = new QWidget(spFolders);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    pnlAccountWarning = new QWidget(right);
    pnlAccountWarning->setObjectName(u"pnlAccountWarning"_s);
    pnlAccountWarning->setAutoFillBackground(true);
    const QColor warningColour(0xff, 0xf4, 0xc2);
    pnlAccountWarning->setStyleSheet(u"#pnlAccountWarning { background: %1; }"_s.arg(warningColour.name()));
    auto *warning = new QHBoxLayout(pnlAccountWarning);
    warning->setContentsMargins(8, 4, 8, 4);
    warning->setSpacing(0); // the text ends in its own blank before the link
    auto *warningText = new QLabel(pnlAccountWarning);
    warningText->setObjectName(u"lblAccountWarning"_s);
    warning->addWidget(warningText);
    lblAccountLink = new TWebStyleLabel(pnlAccountWarning);
    lblAccountLink->setObjectName(u"lblAccountLink"_s);
    lblAccountLink->setAutoSize(true); // as wide as its caption in either language
    lblAccountLink->setColor(warningColour);
    lblAccountLink->setFontColor(Qt::blue);
    warning->addWidget(lblAccountLink);
    warning->addStretch(1);
    rightLayout->addWidget(pnlAccountWarning);
    spDetail = new QSplitter(Qt::Vertical, right);
    spDetail->setObjectName(u"spDetail"_s);
    rightLayout->addWidget(spDetail, 1);
    pnlGridAndButtons->setParent(spDetail);
    spDetail->addWidget(pnlGridAndButtons);
    pcDetail = new TWebPageControl(spDetail);
    pcDetail->setObjectName(u"pcDetail"_s);
    spDetail->addWidget(pcDetail);
    spDetail->setStretchFactor(0, 3);
    spDetail->setStretchFactor(1, 2);
    spFolders->addWidget(tlGroup);
    spFolders->addWidget(right);
    spFolders->setStretchFactor(1, 1);
    spFolders->setSizes({190, 700});

    // The buttons under the list: Create, Reply, Forward, Delete...
    btnEdit->hide(); // double click and "Open..." open the message through it
    btnCopy->hide();
    auto *buttons = static_cast<QHBoxLayout *>(pnlButtonArea->layout());
    btnReply = new TWebStyleButton(pnlButtonArea);
    btnReply->setObjectName(u"btnReply"_s);
    btnForward = new TWebStyleButton(pnlButtonArea);
    btnForward->setObjectName(u"btnForward"_s);
    // Each button is inserted at the current place of btnDelete, which then shifts right.
    // Inserting Reply first and Forward second therefore gives Reply, Forward, Delete.
    buttons->insertWidget(buttons->indexOf(btnDelete), btnReply);
    buttons->insertWidget(buttons->indexOf(btnDelete), btnForward);

    // The message tab.
    tsMessage = AddDetailSheet(pcDetail, u"tsMessage"_s);
    auto *head = new QWidget(tsMessage);
    auto *headLayout = new QGridLayout(head);
    headLayout->setContentsMargins(6, 4, 6, 4);
    headLayout->setVerticalSpacing(2);
    // Makes one caption with its read-only field and stores the field in the given member. The
    // caption gets no text here: Retranslate finds it by object name, so a name changed here must
    // be changed there too.
    const auto headLine = [&](const char *label, QLineEdit *&edit, const char *name, int row) {
        auto *caption = new QLabel(head);
        caption->setObjectName(QString::fromLatin1(label));
        edit = new QLineEdit(head);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setReadOnly(true);
        edit->setFrame(false);
        caption->setBuddy(edit);
        headLayout->addWidget(caption, row, 0);
        headLayout->addWidget(edit, row, 1);
    };
    headLine("lblFrom", edtFrom, "edtFrom", 0);
    headLine("lblTo", edtTo, "edtTo", 1);
    headLine("lblCopy", edtCopy, "edtCopy", 2);
    headLine("lblSubject", edtSubject, "edtSubject", 3);
    tsMessage->layout()->addWidget(head);
    pnlNotSent = new QLabel(tsMessage);
    pnlNotSent->setObjectName(u"pnlNotSent"_s);
    pnlNotSent->setStyleSheet(u"QLabel { background: #ffe0e0; color: #a00000; padding: 3px 8px; }"_s);
    pnlNotSent->hide();
    tsMessage->layout()->addWidget(pnlNotSent);
    pnlMessage = new QWidget(tsMessage);
    pnlMessage->setObjectName(u"pnlMessage"_s);
    auto *messageLayout = new QVBoxLayout(pnlMessage);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the message body all the height left over by the header lines and the
    // warning, which keep their natural size.
    static_cast<QVBoxLayout *>(tsMessage->layout())->addWidget(pnlMessage, 1);

    // The link tabs and the rights.
    tsCompany = AddDetailSheet(pcDetail, u"tsCompany"_s);
    grdCompany = linkTab(tsCompany, u"grdCompany"_s, RegistryKey() + u"\\grdContactInTask"_s,
                         dmEmail->cdCompanyInMessage, btnAddCompany, btnDeleteCompany, u"Company"_s);
    tsContact = AddDetailSheet(pcDetail, u"tsContact"_s);
    grdContact = linkTab(tsContact, u"grdContact"_s, RegistryKey() + u"\\grdContactInTask"_s,
                         dmEmail->cdContactInMessage, btnAddContact, btnDeleteContact, u"Contact"_s);
    grdContact->setCellStyleHook(
        [](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
            // The stripe is set first and the text colour after it, so a contact with IsWorker
            // equal to 1 keeps the striped background and changes only its text.
            GetGridStripeColor(cell, style);
            if (valueOf(cell.grid->dataSet(), cell.sourceRow, u"IsWorker"_s).toInt() == 1)
                style.textColor = QColor(0, 0, 128);
        });
    tsProject = AddDetailSheet(pcDetail, u"tsProject"_s);
    grdSale = linkTab(tsProject, u"grdSale"_s, RegistryKey() + u"\\grdSaleInTask"_s, dmEmail->cdSaleInMessage,
                      btnAddSale, btnDeleteSale, u"Sale"_s);
    grdSale->setCellStyleHook(GetSaleRowColor);
    tsAccess = AddDetailSheet(pcDetail, u"tsAccess"_s);
    ShowListColumns(*grdCompany, companyLinkLayout());
    ShowListColumns(*grdContact, contactLinkLayout());
    ShowListColumns(*grdSale, saleLinkLayout());

    // The menus of the list, the folders and the link tabs.
    const auto item = [this](QMenu *menu, const char *name, auto fn) {
        // Actions start without text because Retranslate fills it in, through the member or the
        // object name. Each handler runs under runGuarded, so a failing command is reported there
        // and does not escape into Qt's signal code.
        QAction *action = menu->addAction(QString());
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this,
                [this, fn] { morvane::runGuarded([this, fn] { fn(this); }); });
        return action;
    };
    pmList = new QMenu(this);
    pmList->setObjectName(u"pmList"_s);
    miOpen = item(pmList, "miOpen", [](TfmEmail *f) { f->EditRecord(); });
    miPrint = item(pmList, "miPrint", [](TfmEmail *f) { f->PrintMessage(); });
    pmList->addSeparator();
    miReply = item(pmList, "miReply", [](TfmEmail *f) { f->Reply(); });
    miReplyAll = item(pmList, "miReplyAll", [](TfmEmail *f) { f->ReplyAll(); });
    miForward = item(pmList, "miForward", [](TfmEmail *f) { f->Forward(); });
    pmList->addSeparator();
    // Shown with its key only: Del in the list and the Delete button delete.
    miDelete = pmList->addAction(QString());
    miDelete->setObjectName(u"miDelete"_s);
    miDelete->setShortcut(QKeySequence(Qt::Key_Delete));
    miAddSender = item(pmList, "miAddSender", [](TfmEmail *f) { f->AddSenderToContacts(); });
    pmList->addSeparator();
    miMarkUnread = item(pmList, "miMarkUnread", [](TfmEmail *f) { f->MarkSelected(false); });
    miMarkRead = item(pmList, "miMarkRead", [](TfmEmail *f) { f->MarkSelected(true); });
    miMarkUnreadAll = item(pmList, "miMarkUnreadAll", [](TfmEmail *f) { f->MarkFolder(false); });
    miMarkReadAll = item(pmList, "miMarkReadAll", [](TfmEmail *f) { f->MarkFolder(true); });
    // The enabled state depends on the rows that are current now, so it is worked out just before
    // the menu appears.
    connect(pmList, &QMenu::aboutToShow, this, [this] { UpdateButtons(); });
    grdData->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops every earlier connection to this signal on the list's view, whoever made it. Otherwise
    // one right click could open a second menu besides pmList.
    disconnect(grdData->view(), &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(grdData->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmList->popup(grdData->view()->viewport()->mapToGlobal(pos)); });

    pmGroup = new QMenu(this);
    pmGroup->setObjectName(u"pmGroup"_s);
    const auto treeKey = [this](QAction *action, const QKeySequence &key) {
        action->setShortcut(key);
        // The keys work only while the tree or one of its children has the focus. With a
        // window-wide shortcut, Delete pressed in the message list would compete with deleting a
        // folder.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        tlGroup->addAction(action);
    };
    miAddGroup = item(pmGroup, "miAddGroup", [](TfmEmail *f) { f->AddFolder(); });
    treeKey(miAddGroup, QKeySequence(Qt::Key_Insert));
    miEditGroup = item(pmGroup, "miEditGroup", [](TfmEmail *f) { f->EditFolder(); });
    treeKey(miEditGroup, QKeySequence(Qt::AltModifier | Qt::Key_Return));
    miDeleteGroup = item(pmGroup, "miDeleteGroup", [](TfmEmail *f) { f->DeleteFolder(); });
    treeKey(miDeleteGroup, QKeySequence(Qt::Key_Delete));
    pmGroup->addSeparator();
    miDeleteAll = item(pmGroup, "miDeleteAll", [](TfmEmail *f) { f->DeleteAllFolderMessages(); });
    connect(pmGroup, &QMenu::aboutToShow, this, [this] { UpdateButtons(); });
    tlGroup->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tlGroup->view(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { pmGroup->popup(tlGroup->view()->viewport()->mapToGlobal(pos)); });

    pmCompany = new QMenu(this);
    pmCompany->setObjectName(u"pmCompany"_s);
    // The first argument picks the link list: 0 for companies, 1 for contacts, 2 for sales.
    // AddLinks and DeleteLinks use the same numbers.
    item(pmCompany, "miGotoCompany", [](TfmEmail *f) { f->gotoLink(0, u"Subj_id"_s, TLinkTarget::Company); });
    item(pmCompany, "miGotoCompanyResponsible",
         [](TfmEmail *f) { f->gotoLink(0, u"AccountManager_id"_s, TLinkTarget::Contact); });
    item(pmCompany, "miGotoSite", [](TfmEmail *f) { f->gotoLink(0, u"WEBAddress"_s, TLinkTarget::Site); });
    pmContact = new QMenu(this);
    pmContact->setObjectName(u"pmContact"_s);
    item(pmContact, "miGotoContact", [](TfmEmail *f) { f->gotoLink(1, u"Subj_id"_s, TLinkTarget::Contact); });
    item(pmContact, "miGotoContactCompany",
         [](TfmEmail *f) { f->gotoLink(1, u"Company_id"_s, TLinkTarget::Company); });
    item(pmContact, "miGotoContactResponsible",
         [](TfmEmail *f) { f->gotoLink(1, u"AccountManager_id"_s, TLinkTarget::Contact); });
    pmSale = new QMenu(this);
    pmSale->setObjectName(u"pmSale"_s);
    item(pmSale, "miGotoProject", [](TfmEmail *f) { f->gotoLink(2, u"Subj_id"_s, TLinkTarget::Sale); });
    item(pmSale, "miGotoSaleCompany",
         [](TfmEmail *f) { f->gotoLink(2, u"Company_id"_s, TLinkTarget::Company); });
    item(pmSale, "miGotoSaleResponsible",
         [](TfmEmail *f) { f->gotoLink(2, u"Responsible_id"_s, TLinkTarget::Contact); });
    const std::pair<DataGrid *, QMenu *> linkMenus[] = {
        {grdCompany, pmCompany}, {grdContact, pmContact}, {grdSale, pmSale}};
    for (const auto &[grid, menu] : linkMenus) {
        grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid->view(), &QWidget::customContextMenuRequested, this,
                [this, grid = grid, menu = menu](const QPoint &pos) {
                    // With Shift, Ctrl or another modifier held, a right click on a link list
                    // opens no menu.
                    if (QApplication::keyboardModifiers() != Qt::NoModifier)
                        return;
                    UpdateButtons();
                    menu->popup(grid->view()->viewport()->mapToGlobal(pos));
                });
        connect(grid, &DataGrid::nodeDoubleClicked, this, [menu = menu] {
            // Double click runs the first action of the menu, so the order of the items above
            // matters: the first one must stay the jump to the linked record itself. The enabled
            // test blocks it when the list has no rows.
            if (QAction *first = menu->actions().value(0); first && first->isEnabled())
                first->trigger();
        });
    }

    // The list.
    grdData->setCellStyleHook([](const morvane::grid::CellDrawInfo &cell, morvane::grid::CellStyle &style) {
        GetGridStripeColor(cell, style);
        const DataSet *ds = cell.grid->dataSet();
        // A cell that stands for no data row keeps the stripe alone, as there is no mark or type
        // to read.
        if (cell.sourceRow < 0)
            return;
        const int type = valueOf(ds, cell.sourceRow, u"messagetype"_s).toInt();
        const int mark = valueOf(ds, cell.sourceRow, u"mark"_s).toInt();
        // An incoming message is bold only with mark 0. An outgoing one is bold and italic with 0,
        // 3 or 5, so an outgoing message with mark 3 stands out while an incoming one with the
        // same mark looks plain.
        if (type == mtIncoming && mark == 0) {
            style.font.setBold(true);
        } else if (type == mtOutgoing && (mark == 0 || mark == 3 || mark == 5)) {
            style.font.setBold(true);
            style.font.setItalic(true);
        }
    });
    grdData->setRowDragEnabled(true);
    // No layout key is set until a folder is chosen. FolderChanged then gives each folder its own
    // key, so the empty path keeps a layout from being stored under a key common to all.
    grdData->setRegistryPath({});
    SetMainDataSet(dmEmail->cdMailList);
    ShowListColumns(*grdData, listLayout());

    // Drops on the tree.
    tlGroup->setRowsDropCheck(
        [this](const QVariantList &, const QVariant &targetKey) { return CanDropMessages(targetKey); });
    connect(tlGroup, &morvane::grid::DataTreeList::rowsDropped, this,
            [this](const QVariantList &keys, const QVariant &targetKey) { DropMessages(keys, targetKey); });
    tlGroup->setNodeMoveEnabled(true);
    // The tree asks this before a folder is moved under a new parent; message drops have their own
    // check above, since they carry message keys and not folder keys.
    tlGroup->setNodeMoveCheck([this](const QVariant &key, const QVariant &newParentKey) {
        return CanMoveFolder(key, newParentKey);
    });
    tlGroup->setMoveErrorHandler([](std::exception_ptr error) { morvane::reportError(std::move(error)); });

    // Reactions.
    connect(tlGroup, &morvane::grid::GridControl::focusedRowChanged, this,
            [this] { morvane::runGuarded([this] { treeFocusChanged(); }); });
    connect(grdData, &morvane::grid::GridControl::focusedRowChanged, this,
            [this] { morvane::runGuarded([this] { listFocusChanged(); }); });
    connect(pcDetail, &TCustomWebPageControl::OnChange, this,
            [this] { morvane::runGuarded([this] { RefreshDetails(); }); });
    connect(spDetail, &QSplitter::splitterMoved, this, [this] {
        // The second size is the height of the detail pane, kept under HScroll. LoadPanelSizes
        // reads the same value back for the same pane.
        if (!spDetail->sizes().isEmpty())
            WriteRegistryInteger(scrollKey, u"HScroll"_s, spDetail->sizes().value(1));
    });
    // Wraps each click in runGuarded, so the commands below may throw freely.
    const auto command = [this](QAbstractButton *button, auto fn) {
        connect(button, &QAbstractButton::clicked, this,
                [this, fn] { morvane::runGuarded([this, fn] { fn(this); }); });
    };
    command(lblAccounts, [](TfmEmail *f) { f->openDictionary(28); });
    command(lblAccountLink, [](TfmEmail *f) { f->openDictionary(28); });
    command(lblRules, [](TfmEmail *f) { f->openDictionary(56); });
    command(lblTemplates, [](TfmEmail *f) { f->openDictionary(54); });
    command(lblSettings, [](TfmEmail *f) {
        // The host may have left this callback unset, and calling an empty std::function would
        // throw.
        if (f->Host.ShowOptions)
            f->Host.ShowOptions(2);
    });
    // The first argument asks for receiving and the second for sending, as the next two commands
    // show: Send passes false, true and Receive passes true, false.
    command(lblSendReceive, [](TfmEmail *f) { f->sendReceive(true, true); });
    command(lblSend, [](TfmEmail *f) { f->sendReceive(false, true); });
    command(lblReceive, [](TfmEmail *f) { f->sendReceive(true, false); });
    command(lblCreateFromTemplate, [](TfmEmail *f) { f->CreateFromTemplate(); });
    command(lblPrintMessage, [](TfmEmail *f) { f->PrintMessage(); });
    command(lblAddSender, [](TfmEmail *f) { f->AddSenderToContacts(); });
    command(btnReply, [](TfmEmail *f) { f->Reply(); });
    command(btnForward, [](TfmEmail *f) { f->Forward(); });
    command(btnAddCompany, [](TfmEmail *f) { f->AddLinks(0); });
    command(btnAddContact, [](TfmEmail *f) { f->AddLinks(1); });
    command(btnAddSale, [](TfmEmail *f) { f->AddLinks(2); });
    command(btnDeleteCompany, [](TfmEmail *f) { f->DeleteLinks(0); });
    command(btnDeleteContact, [](TfmEmail *f) { f->DeleteLinks(1); });
    command(btnDeleteSale, [](TfmEmail *f) { f->DeleteLinks(2); });

    if (dmPlugin)
        dmPlugin->CreatePluginPages(psbEmail, pcDetail);
    // Applied after the plugins have added their pages to pcDetail, so the stored page settings
    // meet the full set of tabs.
    UsePageControlSettings(pcDetail, RegistryKey() + u"\\Pages"_s);
    pcDetail->installEventFilter(this);
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this,
            [this] { Retranslate(); });
    // Must come before the two calls below, because both return early while it is false, which
    // would leave the controls without texts and the buttons in their initial state.
    m_built = true;
    TfmEmail::Retranslate();
    UpdateButtons();
}

TfmEmail::~TfmEmail()
{
    // Cleared only if it still points here, so destroying an old frame does not unregister a newer
    // one that has taken its place.
    if (emailFrame == this)
        emailFrame = nullptr;
    try {
        // The grid still carries the key of the last folder, so its layout is saved there. A
        // LayoutFolderId of -1 means no folder was ever shown and there is nothing to save. The
        // try block is needed because an exception leaving a destructor ends the program.
        if (LayoutFolderId != -1)
            grdData->storeLayout();
        // The base stores the list's layout again under no key.
        grdData->setRegistryPath({});
    } catch (const std::exception &e) {
        qWarning() << "mail list layout not stored:" << e.what();
    }
    // The filter is a child widget, and Qt deletes children only after this body has finished, so
    // it can still be saved here. A failure is only logged, as closing the section must go on.
    if (m_filter) {
        QString why;
        if (!m_filter->SaveToFile(LastFilterFileName(), &why))
            qWarning() << "last mail filter not saved:" << why;
    }
}

void TfmEmail::Retranslate()
{
    TfmInnerTemplate::Retranslate();
    // The base part may run before this frame's controls exist. Until m_built is set, every
    // pointer used below could still be unassigned.
    if (!m_built)
        return;
    lblFrameCaption->setText(msg(u"E-mail"_s));
    lblFrameCaptionShadow->setText(lblFrameCaption->text());
    tsMain->SetCaption(msg(u"Data"_s));
    pnlActions->setCaption(msg(u"Service"_s));
    pnlFilters->setCaption(msg(u"Filter"_s));
    // The strings are translation keys, not the final texts, so eaccount and EAccounts are two
    // entries that can be worded differently. A new button needs a line here or it stays blank.
    const std::pair<QAbstractButton *, const char16_t *> texts[] = {
        {lblSendReceive, u"Send\\Receive messages"},
        {lblSend, u"Send messages"},
        {lblReceive, u"Receive messages"},
        {lblCreateFromTemplate, u"Create message from template"},
        {lblPrintMessage, u"Print message"},
        {lblAddSender, u"Add sender to contacts"},
        {lblAccounts, u"EAccounts"},
        {lblRules, u"Rules"},
        {lblTemplates, u"Message templates"},
        {lblSettings, u"Settings..."},
        {lblAccountLink, u"eaccount"},
        {btnNew, u"Create"},
        {btnReply, u"Reply"},
        {btnForward, u"Forward"},
        {btnDelete, u"Delete..."},
        {btnAddCompany, u"Add..."},
        {btnAddContact, u"Add..."},
        {btnAddSale, u"Add..."},
        {btnDeleteCompany, u"Delete..."},
        {btnDeleteContact, u"Delete..."},
        {btnDeleteSale, u"Delete..."},
    };
    for (const auto &[button, key] : texts)
        button->setText(msg(QString::fromUtf16(key)));
    pnlAccountWarning->findChild<QLabel *>(u"lblAccountWarning"_s)
        ->setText(msg(u"To work with E-mail module it is necessary to set up mail "_s));
    // These captions have no members and are found by object name. The result of findChild is used
    // without a test, so every name here must match one given in the constructor. The same holds
    // for the link menu actions below.
    const std::pair<const char *, const char16_t *> labels[] = {
        {"lblFrom", u"eFrom:"}, {"lblTo", u"eTo:"}, {"lblCopy", u"eCopy:"}, {"lblSubject", u"eSubject:"}};
    for (const auto &[name, key] : labels)
        tsMessage->findChild<QLabel *>(QString::fromLatin1(name))->setText(msg(QString::fromUtf16(key)));
    pnlNotSent->setText(msg(u"This message has not been sent!"_s));
    tsMessage->SetCaption(msg(u"dMessage"_s));
    tsCompany->SetCaption(msg(u"dCompany"_s));
    tsContact->SetCaption(msg(u"dContact"_s));
    tsProject->SetCaption(msg(u"dProject"_s));
    tsAccess->SetCaption(msg(u"dAccess"_s));
    const std::pair<QAction *, const char16_t *> actions[] = {
        {miOpen, u"Open..."},
        {miPrint, u"Print"},
        {miReply, u"Reply..."},
        {miReplyAll, u"Reply to all..."},
        {miForward, u"Forward..."},
        {miDelete, u"Delete"},
        {miAddSender, u"Add sender to contacts"},
        {miMarkUnread, u"Mark as &Unread"},
        {miMarkRead, u"Mark as &Read"},
        {miMarkUnreadAll, u"Mark as Unread all"},
        {miMarkReadAll, u"Mark as Read all"},
        {miAddGroup, u"Add group"},
        {miEditGroup, u"Edit group"},
        {miDeleteGroup, u"Delete group"},
        {miDeleteAll, u"Delete all messages"},
    };
    for (const auto &[action, key] : actions)
        action->setText(msg(QString::fromUtf16(key)));
    const std::pair<const char *, const char16_t *> links[] = {
        {"miGotoCompany", u"Go to company"},
        {"miGotoCompanyResponsible", u"Go to responsible"},
        {"miGotoSite", u"Go to site"},
        {"miGotoContact", u"Go to contact"},
        {"miGotoContactCompany", u"Go to company"},
        {"miGotoContactResponsible", u"Go to responsible"},
        {"miGotoProject", u"Go to project"},
        {"miGotoSaleCompany", u"Go to company"},
        {"miGotoSaleResponsible", u"Go to responsible"}};
    for (const auto &[name, key] : links)
        findChild<QAction *>(QString::fromLatin1(name))->setText(msg(QString::fromUtf16(key)));
    HeadListColumns(*grdData, listLayout());
    HeadListColumns(*grdCompany, companyLinkLayout());
    HeadListColumns(*grdContact, contactLinkLayout());
    HeadListColumns(*grdSale, saleLinkLayout());
}

bool TfmEmail::eventFilter(QObject *watched, QEvent *event)
{
    // Only a context menu request on the page control itself is taken over. Returning true ends
    // its handling, so the pages beneath do not show a menu of their own; everything else goes to
    // the base.
    if (watched == pcDetail && event->type() == QEvent::ContextMenu) {
        const auto *menu = static_cast<QContextMenuEvent *>(event);
        ShowPageControlMenu(menu->globalPos().x(), menu->globalPos().y(), pcDetail,
                            RegistryKey() + u"\\Pages"_s);
        return true;
    }
    return TfmInnerTemplate::eventFilter(watched, event);
}

// ---- State ----

qint64 TfmEmail::CurrentFolderId() const
{
    // No folder is reported as -1, the value LayoutFolderId is also tested against.
    // CurrentMessageId reports no message as 0 instead, so the two results need different checks.
    const DataSet &groups = *dmEmail->cdMailGroup;
    if (!hasRows(&groups) || groups.field(u"id"_s).isNull())
        return -1;
    return groups.field(u"id"_s).asLargeInt();
}

qint64 TfmEmail::CurrentMessageId() const
{
    const DataSet &list = *dmEmail->cdMailList;
    if (!hasRows(&list) || list.field(u"id"_s).isNull())
        return 0;
    return list.field(u"id"_s).asLargeInt();
}

QVariant TfmEmail::folderValue(const QString &field) const
{
    const DataSet &groups = *dmEmail->cdMailGroup;
    return hasRows(&groups) ? groups.field(field).value() : QVariant();
}

// Searches the rows from the top without moving the current folder, which would load another
// message list. A closed list, an unknown id and a missing field all give an invalid value.
QVariant TfmEmail::folderValueOf(const QVariant &folderId, const QString &field) const
{
    const DataSet *groups = dmEmail->cdMailGroup;
    if (!groups->isActive())
        return {};
    const morvane::db::Field *id = groups->findField(u"id"_s);
    for (int row = 0; id && row < groups->rowCount(); ++row)
        if (groups->valueAt(row, id->index()) == folderId)
            return valueOf(groups, row, field);
    return {};
}

void TfmEmail::LoadPanelSizes()
{
    morvane::registry::Registry &registry = ProgramRegistry();
    if (!registry.keyExists(scrollKey))
        return;
    // VScroll holds the width of the folder tree and HScroll the height of the detail pane. The
    // default of -1 leaves the built-in sizes alone when only one of the two has been stored.
    const int tree = ReadRegistryInteger(scrollKey, u"VScroll"_s, -1);
    const int detail = ReadRegistryInteger(scrollKey, u"HScroll"_s, -1);
    if (tree > 0) {
        const int total = spFolders->sizes().value(0) + spFolders->sizes().value(1);
        spFolders->setSizes({tree, std::max(1, total - tree)});
    }
    if (detail > 0) {
        const int total = spDetail->sizes().value(0) + spDetail->sizes().value(1);
        // The rest goes to the list, but never less than 1. With 500 pixels in total and 180
        // stored, the list gets 320; with 600 stored, the difference would be -100 and the list
        // gets 1.
        spDetail->setSizes({std::max(1, total - detail), detail});
    }
}

// ---- The list ----

QString TfmEmail::listSql(const QString &condition) const
{
    QString head = m_listTemplate;
    QString tail;
    // The condition has to go before the sorting. The search runs from the end, so an ORDER BY
    // inside a subquery is passed over when the query has its own. For example, "... WHERE a ORDER
    // BY b" with the condition "c" becomes "... WHERE a AND (c) ORDER BY b". The stored query must
    // already have a WHERE for the added AND to be valid.
    const qsizetype order = head.lastIndexOf(u" ORDER BY "_s, -1, Qt::CaseInsensitive);
    if (order >= 0) {
        tail = head.mid(order);
        head.truncate(order);
    }
    // Bracketed, so an OR inside cannot widen the folder, owner and rights conditions.
    if (!condition.trimmed().isEmpty())
        head += u" AND ("_s + condition + u')';
    return head + tail;
}

// Applies the filter on screen to the current folder and tries to keep the current message.
// Without a current folder it does nothing, not even disabling the Apply button.
void TfmEmail::ReloadMailList()
{
    const qint64 folderId = CurrentFolderId();
    if (folderId < 0)
        return;
    morvane::filter::SqlCondition condition;
    if (m_filter) {
        m_filter->btnApply->setEnabled(false);
        // Read before the list is closed, so a filter that cannot be turned into SQL throws while
        // the old messages are still on show.
        condition = m_filter->GetFilterSql();
    }
    DataSet &list = *dmEmail->cdMailList;
    const qint64 remembered = CurrentMessageId();
    list.disableControls();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Focus changes caused by closing and opening are muted. The earlier value is kept and put
    // back, so a reload started inside another one does not switch the reactions on too soon.
    const bool reloading = std::exchange(m_reloading, true);
    try {
        list.close();
        list.setSql(listSql(condition.text));
        // Drops the values of the previous condition, whose names may not occur in the new SQL.
        // The folder is passed to OpenMailList afterwards, when nothing more is cleared.
        list.clearParams();
        lastFilterParams.clear();
        if (!condition.text.trimmed().isEmpty()) {
            // Remembered before the query runs, so the next folder is opened with the same
            // condition. A blank condition clears the text, and the parameters were already
            // emptied above.
            LastMailFilter = condition.text;
            for (auto it = condition.params.cbegin(); it != condition.params.cend(); ++it)
                lastFilterParams.insert(it.key(), it.value());
        } else {
            LastMailFilter.clear();
        }
        for (auto it = lastFilterParams.cbegin(); it != lastFilterParams.cend(); ++it)
            list.setParam(it.key(), it.value());
        dmEmail->OpenMailList(folderId);
        if (remembered > 0)
            list.locate(u"id"_s, remembered);
    } catch (...) {
        // The flag, the cursor and the controls are all put back before the details are refreshed,
        // so the screen matches the list as the failure left it. The caller still gets the
        // exception.
        m_reloading = reloading;
        QApplication::restoreOverrideCursor();
        list.enableControls();
        RefreshDetails();
        throw;
    }
    m_reloading = reloading;
    QApplication::restoreOverrideCursor();
    list.enableControls();
    // Nothing was reported during the reload, so a changed row is handled here. If message 12 was
    // current and the filter hides it, the row now current gets its details; if 12 is still there,
    // the details already on show remain.
    if (CurrentMessageId() != remembered)
        listFocusChanged();
}

// Loads the current folder with the remembered filter. Unlike ReloadMailList it does not read the
// filter controls or look for the old message, since a different folder normally does not contain
// it.
void TfmEmail::ReloadFolderMessages()
{
    LastCurrentMessageId = 0;
    DataSet &groups = *dmEmail->cdMailGroup;
    DataSet &list = *dmEmail->cdMailList;
    qint64 folderId = -1;
    // Folder and message are taken only in Browse state; during an edit or insert the current
    // record may be unfinished. The folder then stays at -1 and the list is left closed.
    if (hasRows(&groups) && groups.state() == DataSetState::Browse)
        folderId = CurrentFolderId();
    if (hasRows(&list) && list.state() == DataSetState::Browse)
        LastCurrentMessageId = CurrentMessageId();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool reloading = std::exchange(m_reloading, true);
    try {
        list.close();
        if (folderId > 0) {
            list.setSql(listSql(LastMailFilter));
            list.clearParams();
            for (auto it = lastFilterParams.cbegin(); it != lastFilterParams.cend(); ++it)
                list.setParam(it.key(), it.value());
            dmEmail->OpenMailList(folderId);
        }
    } catch (...) {
        m_reloading = reloading;
        RefreshDetails();
        QApplication::restoreOverrideCursor();
        throw;
    }
    m_reloading = reloading;
    // Both branches refresh the details, which matters because the list was closed in between. The
    // first also restarts the read timer and records the new message. Going from message 12 to an
    // empty folder takes the first branch with id 0; going from one empty folder to another takes
    // the second.
    if (CurrentMessageId() != LastCurrentMessageId)
        listFocusChanged();
    else
        RefreshDetails();
    QApplication::restoreOverrideCursor();
}

void TfmEmail::FolderChanged()
{
    // The grid still has the old folder's key at this point, so the layout is stored there. After
    // setRegistryPath below, the old folder's columns would overwrite those of the new one.
    if (LayoutFolderId != -1)
        grdData->storeLayout();
    const DataSet &groups = *dmEmail->cdMailGroup;
    // With no focused folder, or one being edited, the current list stays as it is.
    if (!tlGroup->focusedNode().isValid() || !hasRows(&groups) || groups.state() != DataSetState::Browse)
        return;
    const qint64 id = CurrentFolderId();
    const QString key = gridStateKey + QString::number(id);
    grdData->setRegistryPath(key);
    // Each folder has its own key, for example one ending in GridState12 for folder 12. A folder
    // without a stored layout has nothing to restore and skips this step.
    if (ProgramRegistry().keyExists(key))
        grdData->restoreLayout();
    // Set before the messages are loaded, so a focus signal raised during the load finds the
    // folder already recorded.
    LayoutFolderId = int(id);
    ReloadFolderMessages();
}

void TfmEmail::treeFocusChanged()
{
    if (!m_built)
        return;
    // A refresh that keeps the folder changes nothing.
    if (CurrentFolderId() == LayoutFolderId && dmEmail->cdMailList->isActive())
        return;
    if (m_filter)
        m_filter->LoadGroupFilter();
    FolderChanged();
}

void TfmEmail::listFocusChanged()
{
    // Besides muting reloads, this drops signals that arrive while the constructor is still
    // connecting controls.
    if (m_reloading || !m_built)
        return;
    const DataSet &list = *dmEmail->cdMailList;
    const qint64 id = CurrentMessageId();
    // The row test is needed because an empty list has id 0, and LastCurrentMessageId is reset to
    // 0 as well. Comparing ids alone would treat the empty list as already handled and leave the
    // old message on show.
    if (hasRows(&list) && id == LastCurrentMessageId)
        return;
    RefreshDetails();
    dmEmail->RestartReadTimer();
    // Recorded last: if RefreshDetails throws, the message does not count as shown, and the next
    // focus signal for it tries again.
    LastCurrentMessageId = id;
}

void TfmEmail::ReloadFolders()
{
    DataSet &groups = *dmEmail->cdMailGroup;
    // Closing the list loses the current folder, so its id is taken first and looked up again
    // after the reload. If the folder is gone, the position stays where opening left it.
    const QVariant id = folderValue(u"id"_s);
    groups.disableControls();
    try {
        groups.close();
        dmEmail->OpenFolders();
        if (!id.isNull())
            groups.locate(u"id"_s, id);
    } catch (...) {
        groups.enableControls();
        throw;
    }
    // The controls are switched on before the tree is expanded and its columns are looked up, as
    // both steps work on what the view shows.
    groups.enableControls();
    tlGroup->view()->expandAll();
    const int name = tlGroup->columnOfField(u"Name"_s);
    const QAbstractItemModel *model = tlGroup->view()->model();
    // Every column but Name is hidden. The branch lines and expand signs are then moved to Name,
    // because Qt draws them in the first column by default, which may be one of the hidden ones.
    for (int column = 0; model && column < model->columnCount(); ++column)
        tlGroup->view()->setColumnHidden(column, column != name);
    if (name >= 0)
        tlGroup->view()->setTreePosition(name);
}

void TfmEmail::refreshTreeKeepPosition()
{
    RefreshGridKeepPosition(tlGroup);
    // The unread counts are painted by the delegate from the data set, so the view is repainted
    // explicitly to show new numbers.
    tlGroup->view()->viewport()->update();
}

void TfmEmail::refreshListKeepPosition()
{
    // Mutes the list as in ReloadMailList, and puts the flag back on failure too; if it stayed
    // set, later focus changes would never show their details.
    const bool reloading = std::exchange(m_reloading, true);
    try {
        RefreshGridKeepPosition(grdData);
    } catch (...) {
        m_reloading = reloading;
        throw;
    }
    m_reloading = reloading;
    // The reload kept its focus changes quiet; a row that is now current (mail arriving in an empty
    // folder, the kept one gone) still gets its details and buttons.
    listFocusChanged();
}

bool TfmEmail::LocateMessage(qint64 id)
{
    DataSet &list = *dmEmail->cdMailList;
    return list.isActive() && list.locate(u"id"_s, id);
}

bool TfmEmail::SelectFolder(qint64 folderId)
{
    DataSet &groups = *dmEmail->cdMailGroup;
    if (!groups.isActive() || !groups.locate(u"id"_s, folderId))
        return false;
    // Moving the folder list may already have loaded the messages through treeFocusChanged.
    // Comparing with LayoutFolderId avoids a second load, and also covers the case where no focus
    // signal came.
    if (CurrentFolderId() != LayoutFolderId || !dmEmail->cdMailList->isActive())
        FolderChanged();
    return true;
}

bool TfmEmail::ShowMessage(qint64 messageId)
{
    const qint64 folderId = dmEmail->GetMessageFolderId(messageId);
    // Fails when the message has no known folder or the folder is not in the tree; the selection
    // is then left alone.
    if (folderId < 0 || !SelectFolder(folderId))
        return false;
    // The folder opens with the remembered filter, so a message that exists can still be missing
    // from the list. The folder stays selected in that case and the result is false.
    const bool found = LocateMessage(messageId);
    // Costs nothing if the focus signal already handled this message, since listFocusChanged
    // compares the id first.
    if (found)
        listFocusChanged();
    grdData->setFocus();
    return found;
}

// ---- Details ----

void TfmEmail::RefreshDetails()
{
    if (!m_built)
        return;
    const qint64 id = CurrentMessageId();
    const DataSet &list = *dmEmail->cdMailList;
    // While a list record is being edited or inserted, just the buttons are brought up to date, as
    // the detail queries depend on a settled current message.
    if (list.isActive() && list.state() != DataSetState::Browse) {
        UpdateButtons();
        return;
    }
    try {
        // Only the visible tab is loaded, which spares the queries of the others while moving
        // through the list. Switching tabs calls this method again through OnChange, so a tab is
        // filled when it comes into view.
        TWebTabSheet *page = pcDetail->ActivePage();
        if (page == tsMessage) {
            showCurrentMessage(id);
        } else if (page == tsCompany) {
            reloadDetail(dmEmail->cdCompanyInMessage, id);
        } else if (page == tsContact) {
            reloadDetail(dmEmail->cdContactInMessage, id);
        } else if (page == tsProject) {
            reloadDetail(dmEmail->cdSaleInMessage, id);
        } else if (page == tsAccess) {
            // The rights frame is built when its tab is first shown and then reused; later calls
            // only give it the new message.
            if (!fmRights) {
                fmRights = new TfmSubjectRights(tsAccess);
                fmRights->setObjectName(u"fmRights"_s);
                tsAccess->layout()->addWidget(fmRights);
                fmRights->SetRightsTable(u"xr_admMessageRight"_s);
                fmRights->HostGrid = grdData;
            }
            // Set before SetSubject, so the frame knows whether it may be edited when it gets the
            // message. An id of 0 means no message and turns editing off.
            fmRights->CanEdit = CanWrite && id > 0;
            fmRights->SetSubject(id);
        }
    } catch (...) {
        // The link lists may have been closed before the failure, so the buttons that depend on
        // them are updated on this path too.
        UpdateButtons();
        throw;
    }
    UpdateButtons();
}

void TfmEmail::showCurrentMessage(qint64 id)
{
    const DataSet &list = *dmEmail->cdMailList;
    QString to, copy;
    if (id > 0) {
        DataSet &recipients = *dmEmail->cdRecipients;
        // cdRecipients is borrowed for this one read: closed first in case it is open for another
        // message, and closed again after the loop.
        recipients.close();
        dmEmail->OpenMessageDetail(recipients, id);
        const morvane::db::Field *kind = recipients.findField(u"recipttype"_s);
        const morvane::db::Field *address = recipients.findField(u"emailaddress"_s);
        // If either column is missing, the loop does not run and both lines stay empty.
        for (int row = 0; kind && address && row < recipients.rowCount(); ++row) {
            const QString text = recipients.valueAt(row, address->index()).toString() + u';';
            // Kind 1 goes to the To line and kind 2 to the copy line; other kinds are not shown.
            // Each address ends in a semicolon, so recipients x and y of kind 1 give "x;y;".
            switch (recipients.valueAt(row, kind->index()).toInt()) {
            case 1:
                to += text;
                break;
            case 2:
                copy += text;
                break;
            default:
                break;
            }
        }
        recipients.close();
    }
    edtTo->setText(to);
    edtCopy->setText(copy);
    edtFrom->setText(hasRows(&list) ? list.field(u"FullStyle"_s).asString() : QString());
    edtSubject->setText(hasRows(&list) ? list.field(u"messagesubject"_s).asString() : QString());
    // A text longer than its field shows its start.
    for (QLineEdit *field : {edtFrom, edtTo, edtCopy, edtSubject})
        field->setCursorPosition(0);
    ShowMessageContent(Viewer, nullptr, pnlMessage, false, true, id);
    // Without a row the mark is taken as -1, because 0 is a real mark.
    const int mark = hasRows(&list) ? list.field(u"mark"_s).asInteger() : -1;
    const int type = hasRows(&list) ? list.field(u"messagetype"_s).asInteger() : 0;
    // The bar appears for an outgoing message with mark 2, 4 or 6. These are the even partners of
    // the marks that the list shows in bold italic, so a message gets one sign or the other.
    pnlNotSent->setVisible(id > 0 && (mark == 2 || mark == 4 || mark == 6) && type == mtOutgoing);
}

void TfmEmail::reloadDetail(DataSet *ds, qint64 id)
{
    // Closed before its SQL and parameters change. If the mail list has no rows it also stays
    // closed, and UpdateButtons then disables the delete button and the jumps of that tab.
    ds->close();
    // A user who is not an administrator sees only the linked records he may read.
    static const std::map<QString, std::pair<QString, QString>> linked{
        {u"cdCompanyInMessage"_s, {u"xr_Company"_s, u"xr_admCompanyRight"_s}},
        {u"cdContactInMessage"_s, {u"xr_Contact"_s, u"xr_admContactRight"_s}},
        {u"cdSaleInMessage"_s, {u"xr_Sale"_s, u"xr_admSaleRight"_s}}};
    const auto own = m_linkSql.find(ds);
    // The tables are chosen by the data set's object name, so renaming one of these objects would
    // leave its SQL unchanged here and add no rights clause.
    const auto rights = linked.find(ds->objectName());
    if (own != m_linkSql.end() && rights != linked.end()) {
        // Starts from the SQL kept in the constructor, so the rights clause is added once per load
        // instead of piling up, and is absent for an administrator.
        QString sql = own->second;
        if (!CurrentUserIsAdmin) {
            const qsizetype order = sql.lastIndexOf(u" ORDER BY "_s, -1, Qt::CaseInsensitive);
            // The clause goes before the sorting, or at the end if there is none. As in listSql,
            // the query needs its own WHERE for the AND to attach to.
            sql.insert(order < 0 ? sql.size() : order,
                       u" AND "_s + TdmAdmin::RightsClause(rights->second.first, rights->second.second));
            ds->setParam(u"Contact_id"_s, CurrentUserId);
        }
        ds->setSql(sql);
    }
    if (hasRows(dmEmail->cdMailList))
        dmEmail->OpenMessageDetail(*ds, id);
}

void TfmEmail::UpdateButtons()
{
    // The base sets the common buttons first; the mail rules below then override its result for
    // the same buttons.
    TfmInnerTemplate::UpdateButtons();
    if (!m_built)
        return; // asked before the section's controls exist
    CanWrite = true;
    // Writing or fetching mail needs an account, while opening, printing and deleting need only a
    // message. Reply and Forward need both, so with messages but no account they are disabled and
    // the account warning is shown.
    const bool hasAccount = hasRows(dmEmail->cdAccount);
    const bool hasMessages = hasRows(dmEmail->cdMailList);
    for (QWidget *w :
         std::initializer_list<QWidget *>{lblSendReceive, lblCreateFromTemplate, lblRules, btnNew})
        w->setEnabled(hasAccount);
    btnReply->setEnabled(hasAccount && hasMessages);
    btnForward->setEnabled(hasAccount && hasMessages);
    for (QWidget *w : std::initializer_list<QWidget *>{lblPrintMessage, lblAddSender, btnDelete, btnEdit})
        w->setEnabled(hasMessages);
    for (QAction *a : {miOpen, miPrint, miReply, miReplyAll, miForward, miDelete, miAddSender})
        a->setEnabled(hasMessages);
    const DataSet &groups = *dmEmail->cdMailGroup;
    miAddGroup->setEnabled(groups.isActive());
    // The rows are tested before SysCode is read. A system folder can be neither edited nor
    // deleted, the same rule by which the delegate refuses to rename it.
    const bool ordinary =
        miAddGroup->isEnabled() && !groups.isEmpty() && !IsSystemFolderCode(folderValue(u"SysCode"_s));
    miEditGroup->setEnabled(ordinary);
    miDeleteGroup->setEnabled(ordinary);
    for (TWebStyleButton *b : {btnAddCompany, btnAddContact, btnAddSale})
        b->setEnabled(btnDelete->isEnabled());
    btnDeleteCompany->setEnabled(hasRows(dmEmail->cdCompanyInMessage));
    btnDeleteContact->setEnabled(hasRows(dmEmail->cdContactInMessage));
    btnDeleteSale->setEnabled(hasRows(dmEmail->cdSaleInMessage));
    const auto link = [](DataSet *ds, const QString &field) {
        return hasRows(ds) ? ds->field(field).value() : QVariant();
    };
    // A null, missing or zero id counts as no link, so a company without a manager disables the
    // jump to the responsible person while the jump to the company stays available.
    const auto positive = [&](DataSet *ds, const QString &field) { return link(ds, field).toLongLong() > 0; };
    const auto enable = [this](const char *name, bool on) {
        // The action is used without a null test, so each name must match an object name given in
        // the constructor.
        findChild<QAction *>(QString::fromLatin1(name))->setEnabled(on);
    };
    enable("miGotoCompany", hasRows(dmEmail->cdCompanyInMessage));
    enable("miGotoCompanyResponsible", positive(dmEmail->cdCompanyInMessage, u"AccountManager_id"_s));
    enable("miGotoSite", !link(dmEmail->cdCompanyInMessage, u"WEBAddress"_s).toString().trimmed().isEmpty());
    enable("miGotoContact", hasRows(dmEmail->cdContactInMessage));
    enable("miGotoContactCompany", positive(dmEmail->cdContactInMessage, u"Company_id"_s));
    enable("miGotoContactResponsible", positive(dmEmail->cdContactInMessage, u"AccountManager_id"_s));
    enable("miGotoProject", hasRows(dmEmail->cdSaleInMessage));
    enable("miGotoSaleCompany", positive(dmEmail->cdSaleInMessage, u"Company_id"_s));
    enable("miGotoSaleResponsible", positive(dmEmail->cdSaleInMessage, u"Responsible_id"_s));
    pnlAccountWarning->setVisible(!hasAccount);
}

void TfmEmail::WMMailChanged(quint64 wParam)
{
    // Ignored when the host has not set the callback or another section is in front.
    if (!Host.IsCurrentSection || !Host.IsCurrentSection())
        return;
    // The tree comes first: every change can alter the unread counts, and the reload decides which
    // folder is current for the check below.
    refreshTreeKeepPosition();
    if (!tlGroup->focusedNode().isValid())
        return;
    // Only a folder of one of these five kinds has its messages reloaded. For the others just the
    // counts in the tree change. A missing code reads as 0.
    switch (folderValue(u"SysCode"_s).toInt()) {
    case scDrafts:
    case scOutgoing:
    case scSent:
    case scIncoming:
    case scUserFolder:
        refreshListKeepPosition();
        break;
    default:
        break;
    }
    // The list refresh skips the details when the same message is still current. A wParam of 1
    // forces them to be read again, which shows changes inside that message.
    if (wParam == 1)
        RefreshDetails();
}
