/*
 * Builds the filter dialog of a report run and turns the user's entries into SQL conditions and
 * readable descriptions. BuildPages makes a date page or a pick-list page for each definition; a
 * page keeps its choice in its own widgets and updates its in-use mark when the user changes that
 * choice. Filters asks only the pages in use for their group, condition and description, and
 * ClearFilters puts the pages back to their starting state through Init. The conditions and
 * descriptions are made by helper functions, to which the pages pass their field expression,
 * caption and choice.
 */
#include "ReportFilterForm.h"

#include "Field.h"
#include "Translator.h"

#include <QCheckBox>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::i18n::msg;
using morvane::report::SqlCondition;

namespace {

const QString kDateFormat = u"dd.MM.yyyy"_s;

// An empty, half-typed or impossible date, such as 31 February, counts as no date rather than as
// an error.
std::optional<QDate> dateOf(const QLineEdit *edit)
{
    const QDate d = QDate::fromString(edit->text().trimmed(), kDateFormat);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

QLabel *label(QWidget *parent, const QString &key, int x, int y)
{
    auto *l = new QLabel(msg(key), parent);
    l->move(x, y);
    return l;
}

} // namespace

const QString &TTypeAhead::key(const QString &typed, bool backspace, qint64 nowMs)
{
    // With the last key at 5000 ms, a key at 5999 still extends the text and one at 6000 starts a
    // new one. Backspace renews the time too, so correcting a letter keeps the search going.
    if (nowMs - lastKeyMs > 999)
        text.clear();
    lastKeyMs = nowMs;
    // A character outside the basic plane takes two UTF-16 units, and both have to go together, or
    // half a pair would stay in the search text.
    if (backspace)
        text.chop(text.isEmpty() ? 0 : (text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1));
    else
        text += typed;
    return text;
}

TCustomFilterPage::TCustomFilterPage(QWidget *parent) : TWebTabSheet(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_body = new QWidget(this);
    m_body->setAutoFillBackground(true);
    QPalette p = m_body->palette();
    p.setColor(QPalette::Window, QColor(247, 247, 239));
    m_body->setPalette(p);
    layout->addWidget(m_body);
    QFont font(u"Tahoma"_s);
    setFont(font);
    chkInUse = new QCheckBox(m_body);
    chkInUse->setGeometry(8, 8, 400, 17);
    chkInUse->setVisible(false);
    lblTitle = new QLabel(m_body);
    lblTitle->setGeometry(18, 8, 400, 17);
    font.setBold(true);
    lblTitle->setFont(font);
    connect(chkInUse, &QCheckBox::toggled, this, [this] { SetHighlighted(InUse() && IsSet()); });
}

SqlCondition TCustomFilterPage::GetCondition(const QString &) const
{
    return {};
}

QString TCustomFilterPage::GetDescription() const
{
    return u"MV: Filter not set in ServiceFilterRoutines"_s;
}

void TCustomFilterPage::SetInUse(bool inUse)
{
    chkInUse->setChecked(inUse);
    // toggled is not emitted when the mark keeps its value, so the highlight is set here as well:
    // a page already in use may have gained or lost its choice.
    SetHighlighted(inUse && IsSet());
}

bool TCustomFilterPage::InUse() const
{
    return chkInUse->isChecked();
}

TDateFilterPage::TDateFilterPage(QWidget *parent) : TCustomFilterPage(parent)
{
    Today = [] { return QDate::currentDate(); };
    // Right-aligned before the edit, so that a longer translation is not covered.
    QLabel *from = label(m_body, u"Date from:"_s, 125, 53);
    from->setGeometry(28, 53, 146, 17);
    from->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label(m_body, u"to:"_s, 310, 53);
    label(m_body, u"msgTypeDateOrChooseFromList"_s, 72, 89);
    edFrom = new QLineEdit(m_body);
    edFrom->setGeometry(178, 48, 121, 21);
    edTo = new QLineEdit(m_body);
    edTo->setGeometry(330, 48, 121, 21);
    for (QLineEdit *e : {edFrom, edTo}) {
        e->setPlaceholderText(kDateFormat);
        // textEdited reports typing by the user but not setText or clear, which is why Init and
        // ApplyPreset set the mark themselves. Typing that leaves no valid choice takes the mark
        // off again.
        connect(e, &QLineEdit::textEdited, this, [this] { SetInUse(IsSet()); });
    }
    lbPresets = new QListWidget(m_body);
    lbPresets->setGeometry(72, 108, 480, 81);
    lbPresets->setFlow(QListView::TopToBottom);
    lbPresets->setWrapping(true);
    lbPresets->setGridSize(QSize(118, 18));
    lbPresets->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(lbPresets, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { ApplyPreset(lbPresets->row(item)); });
}

TDateChoice TDateFilterPage::Choice() const
{
    return {dateOf(edFrom), dateOf(edTo)};
}

bool TDateFilterPage::IsSet() const
{
    return Choice().isSet();
}

SqlCondition TDateFilterPage::GetCondition(const QString &prefix) const
{
    return DateCondition(FieldSQLName, Choice(), prefix);
}

QString TDateFilterPage::GetDescription() const
{
    return DateDescription(Caption, Choice());
}

void TDateFilterPage::Init()
{
    edFrom->clear();
    edTo->clear();
    lbPresets->clear();
    for (const QString &key : PresetPeriodKeys())
        lbPresets->addItem(msg(key));
    SetInUse(false);
}

// The row number is used as the TPresetPeriod value. This holds only while PresetPeriodKeys has
// the order of that enum and the list stays unsorted, so a new preset needs the same place in
// both.
void TDateFilterPage::ApplyPreset(int row)
{
    if (row >= 0 && row < PresetPeriodKeys().size()) {
        const TDateChoice c = ApplyPresetPeriod(TPresetPeriod(row), Today());
        edFrom->setText(c.from ? c.from->toString(kDateFormat) : QString());
        edTo->setText(c.to ? c.to->toString(kDateFormat) : QString());
    }
    SetInUse(true);
}

// Walks the dataset itself and leaves it at its end, so a caller that needs the current row has to
// restore it. A list without an IsWorker or IsFiltered field is not narrowed by that field.
QList<TLookupItem> LookupItems(morvane::db::DataSet &list, const TFilterRec &kind)
{
    QList<TLookupItem> items;
    const bool employees = kind.kind == 3;
    const bool groups = kind.lookupList == u"cdCompanyGroup"_s || kind.lookupList == u"cdGroup"_s;
    const auto *worker = list.findField(u"IsWorker"_s);
    const auto *filtered = list.findField(u"IsFiltered"_s);
    for (list.first(); !list.eof(); list.next()) {
        if (employees && worker && worker->asInteger() != 1)
            continue;
        if (groups && filtered && filtered->asInteger() == 1)
            continue;
        items.push_back({list.field(u"ID"_s).value().toLongLong(), list.field(u"Name"_s).asString()});
    }
    return items;
}

TDataSetFilterPage::TDataSetFilterPage(QWidget *parent) : TCustomFilterPage(parent)
{
    label(m_body, u"Available:"_s, 28, 29);
    label(m_body, u"Selected:"_s, 360, 29);
    lbAvailable = new QListWidget(m_body);
    lbAvailable->setGeometry(28, 45, 210, 155);
    lbSelected = new QListWidget(m_body);
    lbSelected->setGeometry(360, 45, 210, 155);
    for (QListWidget *l : {lbAvailable, lbSelected}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A sorted list places an added item by its name, so an item moved back returns to its
        // alphabetical place.
        l->setSortingEnabled(true);
        l->setFrameShape(QFrame::NoFrame);
        l->setStyleSheet(
            u"QListWidget::item:selected:active { background: rgb(215,215,255); color: black; }"
            u"QListWidget::item:selected:!active { background: rgb(255,244,244); color: black; }"_s);
        l->installEventFilter(this);
    }
    const auto button = [this](const QString &key, int top) {
        auto *b = new QPushButton(msg(key), m_body);
        b->setGeometry(247, top, 105, 25);
        return b;
    };
    btnAdd = button(u"Add >>"_s, 65);
    btnRemove = button(u"<< Remove"_s, 94);
    btnAddAll = button(u"Add All>>"_s, 130);
    btnRemoveAll = button(u"<< Remove All"_s, 160);
    connect(btnAdd, &QPushButton::clicked, this, [this] { Move(lbAvailable, lbSelected, false); });
    connect(btnRemove, &QPushButton::clicked, this, [this] { Move(lbSelected, lbAvailable, false); });
    connect(btnAddAll, &QPushButton::clicked, this, [this] { Move(lbAvailable, lbSelected, true); });
    connect(btnRemoveAll, &QPushButton::clicked, this, [this] { Move(lbSelected, lbAvailable, true); });
    connect(lbAvailable, &QListWidget::itemDoubleClicked, this,
            [this] { Move(lbAvailable, lbSelected, false); });
    connect(lbSelected, &QListWidget::itemDoubleClicked, this,
            [this] { Move(lbSelected, lbAvailable, false); });
}

// The page starts out of use even when SelectAll puts the items into the selected list, so an
// untouched page adds no condition to the report.
void TDataSetFilterPage::Init()
{
    lbAvailable->clear();
    lbSelected->clear();
    for (const TLookupItem &item : Items) {
        auto *it = new QListWidgetItem(item.name);
        it->setData(Qt::UserRole, item.id);
        (SelectAll ? lbSelected : lbAvailable)->addItem(it);
    }
    updateButtons();
    SetInUse(false);
}

void TDataSetFilterPage::Move(QListWidget *from, QListWidget *to, bool all)
{
    const int current = from->currentRow();
    QList<QListWidgetItem *> moving;
    // The items are gathered before any is taken out, because takeItem shifts the rows after it.
    // The current item goes along even when it is not selected.
    for (int i = 0; i < from->count(); ++i)
        if (all || from->item(i)->isSelected() || i == current)
            moving << from->item(i);
    for (QListWidgetItem *item : moving) {
        from->takeItem(from->row(item));
        item->setSelected(false);
        to->addItem(item);
    }
    // The cursor keeps its place, so that repeated clicks move one item after another. If the last
    // of five items (row 4) is moved, four remain and min(4, 3) puts the cursor on row 3.
    if (from->count() > 0) {
        const int row = current < 0 ? 0 : std::min(current, from->count() - 1);
        from->setCurrentRow(row);
        from->item(row)->setSelected(true);
    }
    from->setFocus();
    updateButtons();
    SetInUse(IsSet());
}

void TDataSetFilterPage::TypeAheadKey(QListWidget *list, const QString &typed, bool backspace, qint64 nowMs)
{
    const QString &text = TypeAhead.key(typed, backspace, nowMs);
    // Any name begins with an empty text, so without this return a Backspace that empties the
    // search would jump to the first item.
    if (text.isEmpty())
        return;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(text, Qt::CaseInsensitive)) {
            list->clearSelection();
            list->setCurrentRow(i);
            list->item(i)->setSelected(true);
            return;
        }
}

bool TDataSetFilterPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == lbAvailable || watched == lbSelected)) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool backspace = key->key() == Qt::Key_Backspace;
        // Arrow keys give no text and Enter gives a control character, so both pass on to the
        // list. Printable keys and Backspace end here, which keeps the list's own keyboard search
        // from running beside this one.
        if (backspace || (!key->text().isEmpty() && key->text().front().isPrint())) {
            TypeAheadKey(static_cast<QListWidget *>(watched), key->text(), backspace,
                         QDateTime::currentMSecsSinceEpoch());
            return true;
        }
    }
    return TCustomFilterPage::eventFilter(watched, event);
}

void TDataSetFilterPage::updateButtons()
{
    btnAdd->setEnabled(lbAvailable->count() > 0);
    btnAddAll->setEnabled(lbAvailable->count() > 0);
    btnRemove->setEnabled(lbSelected->count() > 0);
    btnRemoveAll->setEnabled(lbSelected->count() > 0);
}

// Ids and names are added in step, so the name at a position belongs to the id at the same
// position.
TListChoice TDataSetFilterPage::choice() const
{
    TListChoice c;
    for (int i = 0; i < lbSelected->count(); ++i) {
        c.selectedIds << lbSelected->item(i)->data(Qt::UserRole).toLongLong();
        c.selectedNames << lbSelected->item(i)->text();
    }
    c.availableCount = lbAvailable->count();
    return c;
}

bool TDataSetFilterPage::IsSet() const
{
    return choice().isSet();
}

SqlCondition TDataSetFilterPage::GetCondition(const QString &prefix) const
{
    return ListCondition(FieldSQLName, choice(), prefix);
}

QString TDataSetFilterPage::GetDescription() const
{
    return ListDescription(Caption, choice());
}

TfrmReportFilter::TfrmReportFilter(QWidget *parent) : TfrmEditTemplate(parent)
{
    morvane::i18n::keepTranslated(this, u"Filter"_s, [this](const QString &text) { setWindowTitle(text); });
    auto *layout = new QVBoxLayout(pnlControls);
    layout->addWidget(morvane::i18n::translatedText(new QLabel(pnlControls), u"  Choose conditions:"_s));
    pcFilters = new TWebPageControl(pnlControls);
    layout->addWidget(pcFilters, 1);
    btnClearFilter = morvane::i18n::translatedText(new QPushButton(pnlControls), u"Clear filters"_s);
    layout->addWidget(btnClearFilter, 0, Qt::AlignLeft);
    connect(btnClearFilter, &QPushButton::clicked, this, &TfrmReportFilter::ClearFilters);
    resize(640, 380);
}

void TfrmReportFilter::BuildPages(const std::vector<TFilterPageDef> &pages,
                                  const std::function<QList<TLookupItem>(const TFilterRec &)> &items,
                                  bool selectAll)
{
    // Page pointers obtained from Pages() before this call are no longer valid after it.
    qDeleteAll(m_pages);
    m_pages.clear();
    for (const TFilterPageDef &def : pages) {
        TCustomFilterPage *page = nullptr;
        // Kind 1 gets a date page and any other kind a pick list, which stays empty when no items
        // function is given.
        if (def.kind.kind == 1) {
            page = new TDateFilterPage(pcFilters);
        } else {
            auto *list = new TDataSetFilterPage(pcFilters);
            if (items)
                list->Items = items(def.kind);
            list->SelectAll = selectAll;
            page = list;
        }
        page->SetPageControl(pcFilters);
        page->SetCaption(def.name);
        page->Caption = def.name;
        page->lblTitle->setText(def.name);
        page->FieldSQLName = def.fieldSqlName;
        page->Group = def.group;
        // Init has to come after the assignments above, because a pick list fills itself from
        // Items and SelectAll.
        page->Init();
        m_pages << page;
    }
}

std::vector<TPageFilter> TfrmReportFilter::Filters() const
{
    std::vector<TPageFilter> out;
    for (int i = 0; i < m_pages.size(); ++i) {
        const TCustomFilterPage *p = m_pages[i];
        // The prefix follows the page's place among all pages, not among those in use: if the
        // first of two pages is unused, the second still gives f2_. No two pages of one dialog
        // share a prefix.
        if (p->InUse())
            out.push_back({p->Group, p->GetCondition(u"f%1_"_s.arg(i + 1)), p->GetDescription()});
    }
    return out;
}

// This restores the starting state rather than emptying the pages: a pick list built with
// selectAll gets its items back into the selected list.
void TfrmReportFilter::ClearFilters()
{
    for (TCustomFilterPage *p : m_pages)
        p->Init();
}
