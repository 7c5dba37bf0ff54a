/*
 * Lets the user pick one contact group from a tree read straight from the database. The
 * constructor does all the loading: it queries the groups, makes an item for each row, then links
 * the items by parent id. Each item carries its group id and description in custom data roles; the
 * delegate draws the description, and CurrentGroupID reads the id back from the selected row.
 * SelectContactGroup wraps the dialog and hands the id to the caller on OK.
 */
#include "ContactGroupForm.h"

#include "Connection.h"
#include "TelewardRoutines.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHash>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The constructor stores the id under this role and CurrentGroupID reads it back; both use column
// 0.
constexpr int GroupIdRole = Qt::UserRole + 1;
constexpr int PreviewRole = Qt::UserRole + 2;

// The group's name, and its description in grey on a line under it.
class PreviewDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Adds one text line to the height when there is a description. The test must match the one in
    // paint, which takes that same line off the bottom of the row.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (!index.data(PreviewRole).toString().isEmpty())
            size.rheight() += option.fontMetrics.height();
        return size;
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString preview = index.data(PreviewRole).toString();
        if (preview.isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The row is split in two. With a row 36 high and a font 16 high, the name gets the upper
        // 20 and the description the 16 below.
        QStyleOptionViewItem top = option;
        top.rect.setHeight(option.rect.height() - option.fontMetrics.height());
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        QStyleOptionViewItem background = option;
        // initStyleOption fills in the text and icon from the index, so they are cleared after it;
        // otherwise they would be drawn here and again in the upper part.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        // Drawn over the full row height, so that the selection colour also lies behind the
        // description.
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyledItemDelegate::paint(painter, top, index);
        QRect line = option.rect;
        line.setTop(top.rect.bottom() + 1);
        // Moves the text right past the icon: an icon 16 wide gives an indent of 24, roughly under
        // the name.
        line.setLeft(line.left() + option.decorationSize.width() + 8);
        // The view goes on using this painter for other rows, so the pen change must not outlast
        // this one.
        painter->save();
        painter->setPen((option.state & QStyle::State_Selected)
                            ? option.palette.color(QPalette::HighlightedText)
                            : QColor(Qt::gray));
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                          option.fontMetrics.elidedText(preview, Qt::ElideRight, line.width()));
        painter->restore();
    }
};

// A private group's folder carries a small lock-coloured mark.
QIcon PrivateIcon(const QIcon &folder)
{
    // Pixmaps share their data until one is changed, so drawing on this copy leaves the shared
    // folder icon untouched. The dot fills the lower right quarter of the 16 by 16 image.
    QPixmap pixmap = folder.pixmap(16, 16);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x80, 0x20, 0x20));
    painter.setBrush(QColor(0xC8, 0x32, 0x32));
    painter.drawEllipse(QRectF(8.5, 8.5, 7, 7));
    return QIcon(pixmap);
}

} // namespace

TfrmContactGroup::TfrmContactGroup(const QString &connectionString, int groupId, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"frmContactGroup"_s);
    setWindowTitle(u"Выбор группы"_s);
    auto *layout = new QVBoxLayout(this);
    tlGroups = new QTreeWidget(this);
    tlGroups->setHeaderHidden(true);
    tlGroups->setColumnCount(1);
    // Rows with a description are taller than those without, so the view has to measure them one
    // by one.
    tlGroups->setUniformRowHeights(false);
    tlGroups->setItemDelegate(new PreviewDelegate(tlGroups));
    layout->addWidget(tlGroups, 1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(u"OK"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click goes through the same check as OK, since accept is overridden here.
    connect(tlGroups, &QTreeWidget::itemDoubleClicked, this, &TfrmContactGroup::accept);
    resize(360, 420);

    // The picker reads an existing database only: it never makes one.
    morvane::db::Connection connection(connectionString, {}, morvane::db::Connection::MissingFile::Refuse);
    // In SQL a null IsFiltered does not satisfy this comparison, so such groups are left out along
    // with those set to 1.
    const morvane::db::ResultSet groups =
        connection.query(u"select * from xr_Group\nwhere IsFiltered <> 1"_s);
    const int idColumn = groups.indexOf(u"ID"_s);
    const int parentColumn = groups.indexOf(u"Parent_id"_s);
    const int nameColumn = groups.indexOf(u"Name"_s);
    // The description, parent and private columns are each checked for a negative index before
    // use, so a table without them still gives a plain list.
    const int descriptionColumn = groups.indexOf(u"Description"_s);
    const int privateColumn = groups.indexOf(u"IsPrivate"_s);
    const QIcon sharedIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon privateIcon = PrivateIcon(sharedIcon);

    // Linking waits for a second pass because a child row may come before its parent. If group 7
    // with parent 5 is read first, item 5 does not exist until later.
    QHash<qint64, QTreeWidgetItem *> byId;
    QList<std::pair<QTreeWidgetItem *, QVariant>> parents;
    for (const auto &row : groups.rows) {
        auto *item = new QTreeWidgetItem;
        const qint64 id = row[idColumn].toLongLong();
        item->setData(0, GroupIdRole, id);
        item->setText(0, row[nameColumn].toString());
        if (descriptionColumn >= 0)
            item->setData(0, PreviewRole, row[descriptionColumn].toString());
        const bool isPrivate = privateColumn >= 0 && row[privateColumn].toInt() != 0;
        item->setIcon(0, isPrivate ? privateIcon : sharedIcon);
        byId.insert(id, item);
        parents.append({item, parentColumn >= 0 ? row[parentColumn] : QVariant()});
    }
    for (const auto &[item, parentId] : parents) {
        // The hash gives null for an unknown id, and a null parent id skips the lookup. A group
        // that names itself as parent also goes to the top level, as an item cannot be its own
        // child.
        QTreeWidgetItem *parentItem = parentId.isNull() ? nullptr : byId.value(parentId.toLongLong());
        // A group under a group that is not offered is shown at the top.
        if (parentItem && parentItem != item)
            parentItem->addChild(item);
        else
            tlGroups->addTopLevelItem(item);
    }
    tlGroups->expandAll();
    // An id that is not in the tree, for example one that was filtered out, leaves the selection
    // alone.
    if (QTreeWidgetItem *current = byId.value(groupId))
        tlGroups->setCurrentItem(current);
}

int TfrmContactGroup::CurrentGroupID() const
{
    // The view gives its first row the focus frame on entry; only a chosen row counts.
    const QList<QTreeWidgetItem *> chosen = tlGroups->selectedItems();
    return chosen.isEmpty() ? -1 : chosen.first()->data(0, GroupIdRole).toInt();
}

void TfrmContactGroup::accept()
{
    if (CurrentGroupID() == -1) {
        ShowWarning(u"Необходимо выбрать группу."_s);
        return;
    }
    QDialog::accept();
}

bool SelectContactGroup(const QString &connectionString, int &groupId, QWidget *parent)
{
    TfrmContactGroup form(connectionString, groupId, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Reached only after OK, when accept has made sure that a row is selected; on cancel the
    // caller's id stays as it was.
    groupId = form.CurrentGroupID();
    return true;
}
