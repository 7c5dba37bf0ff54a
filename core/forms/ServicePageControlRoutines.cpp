/*
 * Keeps the tab order and visibility of a page control in the registry and lets the user change
 * them. UsePageControlSettings applies what is stored and connects the tab menu; the menu
 * activates a page or opens the dialog, whose accepted list is applied to the control and then
 * written back. Both directions move pages through placePage. A registry value's name carries
 * position and visibility and its data the caption, so writing and reading depend on the same pair
 * of naming functions. One dialog object is shared and remembers the control and key the menu was
 * last opened for.
 */
#include "ServicePageControlRoutines.h"

#include "Colors.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "Registry.h"
#include "RegistryError.h"
#include "ServiceRoutines.h"
#include "SharedSettings.h"
#include "Translator.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>

#include <algorithm>

using namespace Qt::StringLiterals;
using morvane::controls::colorFromBgr;
using morvane::i18n::msg;

namespace {

Q_LOGGING_CATEGORY(lcPages, "morvane.core.pages")

const QString kHiddenSuffix = u"-Unvisible"_s;

// Registry keys are given from the root, as the callers write them.
QString rootKey(const QString &key)
{
    return key.startsWith(u'\\') ? key : u'\\' + key;
}

bool isProfilePage(const TWebTabSheet *page)
{
    const QString caption = page->Caption();
    return caption == u"Реквизиты"_s || caption == u"Profile"_s || caption.toLower() == u"dprofile"_s;
}

// Moves a page and sets its tab; a position the control does not have is skipped.
void placePage(TWebTabSheet *page, int position, bool visible)
{
    // The tab is switched on for the move and gets its final state afterwards, even when the move
    // throws, because the exception ends here.
    page->SetTabVisible(true);
    try {
        page->SetPageIndex(position);
    } catch (const std::exception &e) {
        qCWarning(lcPages).noquote() << page->Caption() << "not moved to" << position << e.what();
    }
    page->SetTabVisible(visible);
}

} // namespace

std::function<bool()> &ForceOpenAdditionalInfoOption()
{
    // Returned by reference so that a caller can assign its own callback; until then the option
    // answers false. The assigned function must not be empty, since ApplyPageControlSettings calls
    // it without testing.
    static std::function<bool()> option = [] { return false; };
    return option;
}

// Position 0 gives "A" and position 31 gives code 96. Position 32 would give 97, which is "a", so
// 26 is added and the code becomes 123.
QString PagePositionName(int position)
{
    // 'a'..'z' would name the same value as 'A'..'Z' in a registry that ignores letter case.
    const int code = 65 + position + (65 + position >= 'a' ? 26 : 0);
    return QString(QChar(char16_t(code)));
}

// Only the first character counts, so "B-Unvisible" gives 1 just as "B" does. Code 123 lies past
// "z" and gives 123 - 65 - 26 = 32, undoing PagePositionName; an empty name or a code below 65
// gives -1.
int PagePositionOfName(const QString &name)
{
    if (name.isEmpty())
        return -1;
    const int code = name.front().unicode();
    if (code > 'z')
        return code - 65 - 26;
    return code >= 65 ? code - 65 : -1;
}

TfrmPageControlProperties::TfrmPageControlProperties(QWidget *owner) : TfrmEditTemplate(owner)
{
    setObjectName(u"frmPageControlProperties"_s);
    resize(385, 307);
    auto *controls = new QGridLayout(pnlControls);
    Label1 = new QLabel(pnlControls);
    lbPages = new QListWidget(pnlControls);
    lbPages->setDragDropMode(QAbstractItemView::InternalMove);
    lbPages->setDefaultDropAction(Qt::MoveAction);
    QPalette palette = lbPages->palette();
    palette.setColor(QPalette::Active, QPalette::Highlight, colorFromBgr(16766935));
    palette.setColor(QPalette::Inactive, QPalette::Highlight, colorFromBgr(16774388));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    lbPages->setPalette(palette);
    WebStyleButton1 = new TWebStyleButton(pnlControls);
    WebStyleButton2 = new TWebStyleButton(pnlControls);
    for (TWebStyleButton *b : {WebStyleButton1, WebStyleButton2})
        b->loaded();
    controls->addWidget(Label1, 0, 0, 1, 2);
    controls->addWidget(lbPages, 1, 0, 3, 1);
    controls->addWidget(WebStyleButton1, 1, 1);
    controls->addWidget(WebStyleButton2, 2, 1);

    PM = new QMenu(this);

    connect(WebStyleButton1, &QPushButton::clicked, this, &TfrmPageControlProperties::WebStyleButton1Click);
    connect(WebStyleButton2, &QPushButton::clicked, this, &TfrmPageControlProperties::WebStyleButton2Click);
    // Must come after the labels and buttons are created, as it sets their texts. The class is
    // named because a virtual call made during construction goes no further than this class
    // anyway.
    TfrmPageControlProperties::Retranslate();
}

void TfrmPageControlProperties::Retranslate()
{
    TfrmEditTemplate::Retranslate();
    setWindowTitle(msg(u"PageControl settings"_s));
    Label1->setText(msg(u"ePageOrderAndVisibility:"_s));
    WebStyleButton1->setText(msg(u"Move up"_s));
    WebStyleButton2->setText(msg(u"Move down"_s));
}

void TfrmPageControlProperties::FormShow()
{
    TfrmEditTemplate::FormShow();
    // The move buttons act on the current row and do nothing without one.
    if (lbPages->count() > 0)
        lbPages->setCurrentRow(0);
}

void TfrmPageControlProperties::moveSelected(int step)
{
    const int row = lbPages->currentRow();
    const int target = row + step;
    if (row < 0 || target < 0 || target >= lbPages->count())
        return;
    // takeItem hands the item over without deleting it, so its check mark and page index travel
    // along. The target counts rows after the removal: row 0 of three moved by 1 is inserted at 1,
    // between the other two.
    QListWidgetItem *item = lbPages->takeItem(row);
    lbPages->insertItem(target, item);
    lbPages->setCurrentRow(target);
}

void TfrmPageControlProperties::WebStyleButton1Click()
{
    moveSelected(-1);
}

void TfrmPageControlProperties::WebStyleButton2Click()
{
    moveSelected(1);
}

void TfrmPageControlProperties::btnOKClick()
{
    // An empty list passes, as there is nothing to check. Otherwise one checked row is enough, and
    // without one the dialog stays open because done() is not reached.
    bool anyChecked = lbPages->count() == 0;
    for (int i = 0; i < lbPages->count() && !anyChecked; ++i)
        anyChecked = lbPages->item(i)->checkState() == Qt::Checked;
    if (!anyChecked) {
        MessageDlgEx(u"Необходимо оставить видимой хотя бы одну страницу."_s, mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    done(mrOk);
}

void TfrmPageControlProperties::MenuitemClick(QAction *item)
{
    // The data is a page index, or -1 for the customizing entry. The control may have been
    // destroyed while the menu was open; the QPointer is then null and the click is ignored.
    const int index = item->data().toInt();
    if (!MenuPageControl)
        return;
    if (index == -1)
        CustomizePageControl(MenuPageControl, RegistryKey);
    else
        MenuPageControl->SetActivePageIndex(index);
}

TfrmPageControlProperties *frmPageControlProperties()
{
    // The QPointer turns null when the dialog is destroyed, so a later call makes a new one. The
    // dialog has no parent to delete it, hence the connection to the application's end.
    static QPointer<TfrmPageControlProperties> dialog;
    if (!dialog) {
        dialog = new TfrmPageControlProperties;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, dialog, &QObject::deleteLater);
    }
    return dialog;
}

void ShowPageControlMenu(int x, int y, TCustomWebPageControl *pageControl, const QString &key)
{
    TfrmPageControlProperties *dialog = frmPageControlProperties();
    // popup() returns before the user chooses, so the key and control are kept in the dialog for
    // MenuitemClick.
    dialog->RegistryKey = key;
    dialog->MenuPageControl = pageControl;
    QMenu *menu = dialog->PM;
    menu->clear();
    auto add = [&](const QString &caption, int tag) {
        QAction *action = menu->addAction(caption);
        action->setData(tag);
        // The slot runs after this function has returned, so it captures the pointers by value.
        QObject::connect(action, &QAction::triggered, dialog,
                         [dialog, action] { dialog->MenuitemClick(action); });
        return action;
    };
    // The tag is the index in the control, not in the menu: with page 1 of three hidden, the
    // entries carry 0 and 2.
    for (int i = 0; pageControl && i < pageControl->GetPageCount(); ++i) {
        const TWebTabSheet *page = pageControl->GetPage(i);
        if (page->TabVisible())
            add(page->Caption(), i);
    }
    menu->addSeparator();
    add(msg(u"Customize"_s), -1)
        ->setEnabled(SharedSettings.UserCanCustomizeTabsInHistory || CurrentUserIsAdmin);
    menu->popup(QPoint(x, y));
}

void CustomizePageControl(TCustomWebPageControl *pageControl, const QString &key)
{
    if (!pageControl)
        return;
    TfrmPageControlProperties *dialog = frmPageControlProperties();
    dialog->RegistryKey = key;
    dialog->lbPages->clear();
    // Page indexes shift as soon as the first page is moved, so the pointers are kept under the
    // indexes the list items carry.
    std::vector<TWebTabSheet *> pages;
    for (int i = 0; i < pageControl->GetPageCount(); ++i) {
        TWebTabSheet *page = pageControl->GetPage(i);
        pages.push_back(page);
        auto *item = new QListWidgetItem(page->Caption(), dialog->lbPages);
        item->setData(Qt::UserRole, i);
        // Without the drop flag an item cannot be dropped onto another one and replace it; drops
        // land between rows.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       Qt::ItemIsDragEnabled);
        item->setCheckState(page->TabVisible() ? Qt::Checked : Qt::Unchecked);
    }
    if (dialog->exec() != mrOk)
        return;

    // Going from the last row up, a move leaves the rows already placed below it alone. For A, B,
    // C listed as C, A, B: B goes to 2 (A, C, B), then A to 1 (C, A, B), and C is already at 0.
    for (int row = dialog->lbPages->count() - 1; row >= 0; --row) {
        const QListWidgetItem *item = dialog->lbPages->item(row);
        const std::size_t index = std::size_t(item->data(Qt::UserRole).toInt());
        if (index < pages.size())
            placePage(pages[index], row, item->checkState() == Qt::Checked);
    }
    morvane::registry::Registry reg;
    const QString path = rootKey(key);
    // Old values go first: a page hidden now would otherwise leave both "B" and "B-Unvisible"
    // behind.
    reg.deleteKey(path);
    reg.openKey(path, true);
    // Positions are read back from the control, not from the list, so a page that could not be
    // moved is stored where it really stands.
    for (int i = 0; i < pageControl->GetPageCount(); ++i) {
        const TWebTabSheet *page = pageControl->GetPage(i);
        reg.writeString(PagePositionName(i) + (page->TabVisible() ? QString() : kHiddenSuffix),
                        page->Caption());
    }
}

void ApplyPageControlSettings(TCustomWebPageControl *pageControl, const QString &key)
{
    if (!pageControl)
        return;
    morvane::registry::Registry reg;
    if (reg.openKey(rootKey(key), false)) {
        QStringList names = reg.valueNames();
        // By the position each name stands for, so the order holds past "Z".
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return PagePositionOfName(a) < PagePositionOfName(b);
        });
        int position = 0;
        for (const QString &name : std::as_const(names)) {
            // The position is the rank among the sorted names and is used up even when the value
            // cannot be read or matches no page. Names "A" and "C" therefore give 0 and 1.
            const int i = position++;
            QString caption;
            try {
                caption = reg.readString(name);
            } catch (const morvane::registry::RegistryError &e) {
                qCWarning(lcPages) << "Page setting" << name << "skipped:" << e.what();
                continue;
            }
            for (int p = 0; p < pageControl->GetPageCount(); ++p) {
                TWebTabSheet *page = pageControl->GetPage(p);
                // Captions are stored as displayed, so the translator decides whether two of them
                // are the same message. Pages without a stored value are pushed behind the placed
                // ones.
                if (morvane::i18n::translator().sameMessage(page->Caption(), caption)) {
                    placePage(page, i, !name.contains(kHiddenSuffix));
                    break;
                }
            }
        }
    }
    // Runs after the stored order, which would otherwise move the page away again, and also when
    // nothing is stored. The registry is not written here.
    if (ForceOpenAdditionalInfoOption()()) {
        for (int p = 0; p < pageControl->GetPageCount(); ++p) {
            TWebTabSheet *page = pageControl->GetPage(p);
            if (isProfilePage(page)) {
                try {
                    page->SetPageIndex(0);
                    pageControl->SetActivePageIndex(0);
                } catch (const std::exception &e) {
                    qCWarning(lcPages).noquote() << page->Caption() << "not moved first:" << e.what();
                }
                break;
            }
        }
    }
}

void UsePageControlSettings(TCustomWebPageControl *pageControl, const QString &key)
{
    if (!pageControl)
        return;
    ApplyPageControlSettings(pageControl, key);
    // The control is also the connection's context, so the slot goes when the control does and the
    // captured pointer stays valid. Call this once per control: a second call would connect a
    // second slot.
    QObject::connect(pageControl, &TCustomWebPageControl::OnButtonPopup, pageControl,
                     [pageControl, key](QPoint pos, bool &handled) {
                         ShowPageControlMenu(pos.x(), pos.y(), pageControl, key);
                         handled = true;
                     });
}
