/*
 * Shows the changed local copies in a list and lets the user store them back or delete them. Row n
 * of LbFiles belongs to element n of m_entries; AddChangedFile and removeEntry change both
 * together. Storing goes through the registered IChangedFileStore, dropping deletes the copy from
 * disk. Both actions end in finish, which restores a current entry and hides the tab once the list
 * is empty.
 */
#include "ExtraFilesFrame.h"

#include "LocalizedDialogs.h"
#include "Translator.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;

namespace {

// White items; a selected or focused one light blue while the list has the focus, pale pink
// otherwise; black text 2 pixels from the left.
class TChangedFileDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws the whole item itself, without the style's own selection or focus frame. The delegate
    // must be created with the list as its parent, because the parent's focus decides the colour.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *list = static_cast<const QWidget *>(parent());
        const bool marked = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
        QColor back = Qt::white;
        if (marked)
            back = list->hasFocus() ? QColor(215, 215, 255) : QColor(255, 244, 244);
        painter->fillRect(option.rect, back);
        painter->setPen(Qt::black);
        painter->setFont(option.font);
        painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data(Qt::DisplayRole).toString());
    }
};

// Override cursors form a stack in Qt, so each one set needs exactly one restore. The destructor
// does that on exceptions too, and copying is forbidden because a copy would restore twice.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

TfmExtraFile::TfmExtraFile(TWebTabSheet *sheet) : TfmExtraTemplate(sheet)
{
    setObjectName(u"fmExtraFile"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    lblHint = new QLabel(this);
    lblHint->setWordWrap(true);
    layout->addWidget(lblHint);
    LbFiles = new QListWidget(this);
    LbFiles->setObjectName(u"LbFiles"_s);
    LbFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LbFiles->setItemDelegate(new TChangedFileDelegate(LbFiles));
    layout->addWidget(LbFiles, 1);
    auto *buttons = new QGridLayout;
    btnSave = new QPushButton(this);
    btnSaveAll = new QPushButton(this);
    btnDontSave = new QPushButton(this);
    btnDontSaveAll = new QPushButton(this);
    buttons->addWidget(btnSave, 0, 0);
    buttons->addWidget(btnSaveAll, 0, 1);
    buttons->addWidget(btnDontSave, 1, 0);
    buttons->addWidget(btnDontSaveAll, 1, 1);
    layout->addLayout(buttons);
    connect(btnSave, &QPushButton::clicked, this, &TfmExtraFile::btnSaveClick);
    connect(btnSaveAll, &QPushButton::clicked, this, &TfmExtraFile::btnSaveAllClick);
    connect(btnDontSave, &QPushButton::clicked, this, &TfmExtraFile::btnDontSaveClick);
    connect(btnDontSaveAll, &QPushButton::clicked, this, &TfmExtraFile::btnDontSaveAllClick);
    ShowOrHide = [this](bool visible) { ShowTab(visible); };
}

// The constructor leaves the label and buttons without text; they get it here.
void TfmExtraFile::InitTab()
{
    SetTabCaption(msg(u"Changed files"_s));
    SetTabImageIndex(0);
    lblHint->setText(msg(u"Select file(s) and press"_s) + u" \""_s + msg(u"Save"_s) + u"\" "_s +
                     msg(u"button for save file to database."_s));
    btnSave->setText(msg(u"Save..."_s));
    btnSaveAll->setText(msg(u"Save all..."_s));
    btnDontSave->setText(msg(u"Don't save..."_s));
    btnDontSaveAll->setText(msg(u"Don't save all..."_s));
    UpdateControls();
}

void TfmExtraFile::UpdateControls()
{
    const bool any = LbFiles->count() > 0;
    btnSave->setEnabled(any);
    btnDontSave->setEnabled(any);
}

void TfmExtraFile::AddChangedFile(const TChangedFile &file)
{
    // The path alone decides: a second report of the same copy adds nothing, even under another
    // file name.
    const bool listed = std::any_of(m_entries.begin(), m_entries.end(), [&](const TChangedFile &e) {
        return e.TempFileName == file.TempFileName;
    });
    if (!listed) {
        m_entries.push_back(file);
        auto *item = new QListWidgetItem(file.FileName, LbFiles);
        item->setData(Qt::UserRole, file.FileId);
    }
    // With a current entry the user's selection is left alone; without one, as after the first
    // copy arrives, everything is selected.
    if (LbFiles->count() > 0 && !LbFiles->currentItem())
        selectAll();
    UpdateControls();
}

void TfmExtraFile::selectAll()
{
    // Selecting all also gives the list a current entry, which Save and Don't save start from.
    if (!LbFiles->currentItem() && LbFiles->count() > 0)
        LbFiles->selectionModel()->setCurrentIndex(LbFiles->model()->index(0, 0),
                                                   QItemSelectionModel::NoUpdate);
    LbFiles->selectAll();
}

// Removes the row from the list and the vector together. takeItem hands over ownership, hence the
// delete.
void TfmExtraFile::removeEntry(int row)
{
    delete LbFiles->takeItem(row);
    m_entries.erase(m_entries.begin() + row);
}

// After storing or dropping, gives the rest a current entry if there is none: just the first row
// after dropping, the whole list after storing.
void TfmExtraFile::finish(bool firstCurrent)
{
    if (LbFiles->count() > 0 && !LbFiles->currentItem()) {
        if (firstCurrent)
            LbFiles->setCurrentRow(0);
        else
            selectAll();
    }
    if (LbFiles->count() == 0)
        ShowOrHide(false);
    UpdateControls();
}

void TfmExtraFile::btnSaveClick()
{
    {
        // The enclosing block ends before finish is called, so the normal cursor is back by then.
        const WaitCursor wait;
        if (LbFiles->currentItem()) {
            if (LbFiles->selectedItems().isEmpty())
                selectAll();
            // Goes from the last row to the first, so that removing a row does not shift those
            // still to be visited. With rows 1 and 3 selected, 3 goes first and 1 keeps its
            // number.
            for (int row = LbFiles->count() - 1; row >= 0; --row) {
                if (!LbFiles->item(row)->isSelected())
                    continue;
                // A copy, so the entry stays valid for the message even if m_entries changes while
                // the store runs.
                const TChangedFile entry = m_entries[std::size_t(row)];
                try {
                    // Asked for again for each entry; a store that is not registered ends in the
                    // same message as a failed one, and the entry stays.
                    IChangedFileStore *store = ChangedFileStore();
                    if (!store)
                        throw std::runtime_error("no files tab takes changed files back");
                    store->StoreFileFromDisk(entry); // false: the row is gone, the entry goes too
                    removeEntry(row);
                } catch (const std::exception &e) {
                    MessageDlgEx(
                        msg(u"msgCantOpenFile"_s).arg(entry.TempFileName, QString::fromUtf8(e.what())),
                        mtWarning, {mbOK}, 0, mbOK);
                }
            }
        }
    }
    finish(false);
}

void TfmExtraFile::btnSaveAllClick()
{
    selectAll();
    btnSaveClick();
}

void TfmExtraFile::btnDontSaveClick()
{
    if (LbFiles->currentItem()) {
        // Unlike storing, this does not fall back to the whole list: with nothing selected, no
        // copy is dropped. The rows are again taken from the end because removeEntry shifts the
        // later ones.
        for (int row = LbFiles->count() - 1; row >= 0; --row) {
            if (!LbFiles->item(row)->isSelected())
                continue;
            // The copy is dropped for good: nothing will store it any more.
            QFile::remove(m_entries[std::size_t(row)].TempFileName);
            removeEntry(row);
        }
    }
    finish(true);
}

void TfmExtraFile::btnDontSaveAllClick()
{
    selectAll();
    btnDontSaveClick();
}
