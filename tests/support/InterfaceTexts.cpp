/*
 * Reads the texts a widget tree shows and checks them for words that stayed in the wrong language
 * and captions that have no room. interfaceTexts passes the root and the objects below it to
 * textsOf, which tries one Qt class after another, so a single object can give several entries.
 * cyrillicTexts filters that list, while switchToEnglishAndBack compares the lists taken in
 * Russian, in English and in Russian again. cutCaptions measures widths instead and does not use
 * the lists. Entries start with the name from nameOf, so a failure message points at the widget.
 */
#include "InterfaceTexts.h"

#include "Translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <QTreeWidget>

namespace morvane::test {

namespace {

// An object without a name goes by its class name, so several unnamed labels all appear as
// "QLabel".
QString nameOf(const QObject *object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

void headings(const QAbstractItemView *view, const QHeaderView *header, QStringList &out)
{
    // A view without a model has no headings to report, so it adds nothing.
    const QAbstractItemModel *model = view->model();
    if (!model || !header)
        return;
    // c is the logical column, so the number in the brackets stays the same when columns are moved
    // on screen.
    for (int c = 0; c < model->columnCount(); ++c)
        if (!header->isSectionHidden(c))
            out << nameOf(view) + u'[' + QString::number(c) + QStringLiteral("]: ") +
                       model->headerData(c, Qt::Horizontal).toString();
}

void textsOf(const QObject *object, QStringList &out)
{
    // Texts of blanks alone are dropped; the others are kept untrimmed, as the widget holds them.
    const auto add = [&](const QString &text) {
        if (!text.trimmed().isEmpty())
            out << nameOf(object) + QStringLiteral(": ") + text;
    };
    // These tests are separate ifs, not a chain, because one object can match several: a group box
    // gives its window title, its tooltip and its own title.
    if (const auto *widget = qobject_cast<const QWidget *>(object)) {
        add(widget->windowTitle());
        add(widget->toolTip());
    }
    if (const auto *label = qobject_cast<const QLabel *>(object))
        add(label->text());
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        add(button->text());
    if (const auto *box = qobject_cast<const QGroupBox *>(object))
        add(box->title());
    if (const auto *tabs = qobject_cast<const QTabBar *>(object))
        for (int i = 0; i < tabs->count(); ++i)
            add(tabs->tabText(i));
    if (const auto *edit = qobject_cast<const QLineEdit *>(object))
        add(edit->placeholderText());
    // A combo box filled with addItem keeps Qt's default QStandardItemModel; one bound to another
    // kind of model fails the cast and is passed over. Editable boxes are left out too, since
    // their text may be typed.
    if (const auto *combo = qobject_cast<const QComboBox *>(object)) {
        // Items added one by one are the program's own; a bound list shows data.
        if (qobject_cast<const QStandardItemModel *>(combo->model()) && !combo->isEditable())
            for (int i = 0; i < combo->count(); ++i)
                add(combo->itemText(i));
    }
    if (const auto *list = qobject_cast<const QListWidget *>(object))
        for (int i = 0; i < list->count(); ++i)
            add(list->item(i)->text());
    // QTreeWidget derives from QTreeView, so it must be tested first; in the other order its items
    // would be missed. Its rows count as fixed texts, while for plain tree and table views just
    // the headings are read.
    if (const auto *tree = qobject_cast<const QTreeWidget *>(object)) {
        for (int c = 0; c < tree->columnCount(); ++c)
            add(tree->headerItem()->text(c));
        // The iterator takes a non-const tree, hence the cast; it also walks the nested items, and
        // nothing is changed.
        for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(tree)); *it; ++it)
            for (int c = 0; c < tree->columnCount(); ++c)
                add((*it)->text(c));
    } else if (const auto *treeView = qobject_cast<const QTreeView *>(object)) {
        headings(treeView, treeView->header(), out);
    } else if (const auto *table = qobject_cast<const QTableView *>(object)) {
        headings(table, table->horizontalHeader(), out);
    }
    if (const auto *action = qobject_cast<const QAction *>(object)) {
        if (!action->isSeparator())
            add(action->text());
    }
    if (const auto *menu = qobject_cast<const QMenu *>(object))
        add(menu->title());
    // The suite's own controls name their captions as properties.
    for (const char *property : {"caption", "Caption", "hint"}) {
        // Asking for a property the object lacks gives an invalid QVariant, which fails the type
        // test, so plain Qt widgets add nothing here.
        const QVariant value = object->property(property);
        if (value.typeId() == QMetaType::QString)
            add(value.toString());
    }
}

} // namespace

QStringList interfaceTexts(const QWidget *root)
{
    QStringList out;
    // findChildren does not return the root itself, so the root is read first on its own.
    textsOf(root, out);
    for (const QObject *child : root->findChildren<QObject *>())
        textsOf(child, out);
    return out;
}

QStringList cyrillicTexts(const QWidget *root)
{
    // Matches one letter of the Cyrillic block, U+0400 to U+04FF. Being static, the pattern is
    // built once and kept for later calls.
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return interfaceTexts(root).filter(cyrillic);
}

QStringList cutCaptions(const QWidget *root)
{
    QStringList out;
    // The scroll bar's maximum is above 0 just when the content is wider than the visible part.
    for (const QScrollArea *box : root->findChildren<QScrollArea *>())
        if (box->isVisibleTo(root) && box->horizontalScrollBar()->maximum() > 0)
            out << nameOf(box) + QStringLiteral(": scrolls sideways");
    for (const QWidget *w : root->findChildren<QWidget *>()) {
        // isVisibleTo asks whether the widget would show if root were shown, so root itself need
        // not be on screen, and hidden pages are skipped.
        if (!w->isVisibleTo(root))
            continue;
        // Stays 0 for widgets that are neither buttons nor labels, so these are never reported. A
        // label 60 wide that needs 75 gives "60 of 75 pixels".
        int needed = 0;
        // A push button (a web-style label among them) needs the room of its text; its hint may ask
        // for more.
        if (const auto *button = qobject_cast<const QPushButton *>(w))
            needed = button->fontMetrics().horizontalAdvance(button->text());
        else if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w))
            needed = w->sizeHint().width();
        if (w->width() < needed)
            out << nameOf(w) + QStringLiteral(": %1 of %2 pixels").arg(w->width()).arg(needed);
    }
    return out;
}

LanguageSwitch switchToEnglishAndBack(const QWidget *window)
{
    auto &translator = morvane::i18n::translator();
    // Widgets replaced by newer ones are gone before their window is read.
    const auto settle = [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); };
    // deleteLater merely posts an event, so widgets dropped earlier would still be found as
    // children; this is repeated after each language change for the same reason.
    settle();
    const QStringList russian = interfaceTexts(window);
    LanguageSwitch result;
    translator.setLanguage(morvane::i18n::Language::English);
    settle();
    result.english = interfaceTexts(window);
    for (const QString &text : cyrillicTexts(window))
        result.leftovers << QStringLiteral("in English: ") + text;
    translator.setLanguage(morvane::i18n::Language::Russian);
    settle();
    const QStringList back = interfaceTexts(window);
    // Whole "name: text" entries are compared for presence, without regard to order or number. A
    // text that changed on the way back gives two leftovers: the old one as gone, the new one as
    // new.
    for (const QString &text : russian)
        if (!back.contains(text))
            result.leftovers << QStringLiteral("gone in Russian: ") + text;
    for (const QString &text : back)
        if (!russian.contains(text))
            result.leftovers << QStringLiteral("new in Russian: ") + text;
    return result;
}

} // namespace morvane::test
