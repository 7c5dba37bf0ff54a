/*
 * Saves and restores window placement and list column widths as integers in the registry. Each
 * load or save opens the subkey for its storage name under Key, then reads or writes value by
 * value. Loads go through readOptional, which turns a single bad value into no value, so the rest
 * still applies; a failure of the key itself, or of a write, ends the operation and is shown in a
 * message box instead of reaching the caller. Key has to be set before the first call, because it
 * is part of each path.
 */
#include "StorageLib.h"

#include "FormatString.h"
#include "LocalizedDialogs.h"
#include "RegistryRoutines.h"

#include <QHeaderView>
#include <QLoggingCategory>
#include <QScreen>
#include <QTreeView>
#include <QWidget>

#include <optional>

using morvane::registry::Registry;
using morvane::registry::RegistryError;

namespace {

Q_LOGGING_CATEGORY(lcStorage, "morvane.core.storage")
Qt::WindowStates toQtState(qint32 state, Qt::WindowStates current)
{
    // An unknown number leaves the window's state as it is; the known ones change only state bits
    // and keep other flags of current, such as WindowActive.
    switch (state) {
    case 0:
        return current & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    case 1:
        return (current & ~Qt::WindowMaximized) | Qt::WindowMinimized;
    case 2:
        return (current & ~Qt::WindowMinimized) | Qt::WindowMaximized;
    default:
        return current;
    }
}

qint32 fromQtState(Qt::WindowStates state)
{
    // Minimized is tested first, since a window can carry the minimized and maximized flags
    // together; it is then stored as 1. Full screen is stored as 2 and so comes back as maximized.
    if (state & Qt::WindowMinimized)
        return 1;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return 2;
    return 0;
}

// A value that is missing or of another type reads as none.
std::optional<qint32> readOptional(Registry &registry, const QString &name)
{
    try {
        if (registry.valueExists(name))
            return registry.readInteger(name);
    } catch (const RegistryError &e) {
        qCWarning(lcStorage) << "Form placement value" << name << "ignored:" << e.what();
    }
    return std::nullopt;
}

// The three %s of the pattern take the object name, a line break and the error text, in that
// order.
void showPlacementError(const QString &pattern, const QWidget *form, const std::exception &error)
{
    MessageDlgEx(morvane::i18n::formatString(
                     pattern, {form->objectName(), QStringLiteral("\n"), QString::fromUtf8(error.what())}),
                 mtError, {mbOK}, 0, mbOK);
}
} // namespace

void TStorage::LoadFormPlacement(QWidget *form, const QString &storageName)
{
    try {
        Registry registry;
        TOpenRegistryKey key(registry, Key + QLatin1Char('\\') + storageName);
        const Qt::WindowStates current = form->windowState();
        const auto state = readOptional(registry, QStringLiteral("WindowState"));
        const Qt::WindowStates wanted = state ? toQtState(*state, current) : current;
        form->setWindowState(wanted);
        // When no state was stored, the window's present state decides whether the bounds are
        // read. Each missing bound falls back to the present one by itself.
        if (fromQtState(wanted) == 0) {
            const int left = readOptional(registry, QStringLiteral("Left")).value_or(form->x());
            const int top = readOptional(registry, QStringLiteral("Top")).value_or(form->y());
            const int width = readOptional(registry, QStringLiteral("Width")).value_or(form->width());
            const int height = readOptional(registry, QStringLiteral("Height")).value_or(form->height());
            form->move(left, top);
            form->resize(width, height);
        }
    } catch (const std::exception &e) {
        showPlacementError(QStringLiteral("Ошибка чтения настроек формы [%s]%s%s"), form, e);
    }
}

void TStorage::SaveFormPlacement(QWidget *form, const QString &storageName)
{
    try {
        Registry registry;
        TOpenRegistryKey key(registry, Key + QLatin1Char('\\') + storageName);
        // The bounds are written in each state, although LoadFormPlacement ignores them when the
        // stored state is 1 or 2.
        registry.writeInteger(QStringLiteral("WindowState"), fromQtState(form->windowState()));
        registry.writeInteger(QStringLiteral("Left"), form->x());
        registry.writeInteger(QStringLiteral("Top"), form->y());
        registry.writeInteger(QStringLiteral("Width"), form->width());
        registry.writeInteger(QStringLiteral("Height"), form->height());
    } catch (const std::exception &e) {
        showPlacementError(QStringLiteral("Ошибка записи настроек формы [%s]%s%s"), form, e);
    }
}

namespace {

QString columnWidthName(const QString &storageName, int column)
{
    // Storage name "Tasks" and column 2 give "Tasks_Column2Width". Load and save share this
    // function, so their names cannot drift apart.
    return QStringLiteral("%1_Column%2Width").arg(storageName).arg(column);
}

} // namespace

void TStorage::LoadListLayout(QTreeView *list, const QString &storageName)
{
    try {
        Registry registry;
        TOpenRegistryKey key(registry, Key + QLatin1Char('\\') + storageName);
        // The header counts the model's columns, so the model has to be set first; without one the
        // count is 0 and no width is restored.
        const int columns = list->header()->count();
        for (int column = 0; column < columns; ++column) {
            if (const auto width = readOptional(registry, columnWidthName(storageName, column)))
                list->setColumnWidth(column, *width);
        }
    } catch (const std::exception &e) {
        showPlacementError(QStringLiteral("Ошибка чтения настроек списка [%s]%s%s"), list, e);
    }
}

void TStorage::SaveListLayout(QTreeView *list, const QString &storageName)
{
    try {
        Registry registry;
        TOpenRegistryKey key(registry, Key + QLatin1Char('\\') + storageName);
        const int columns = list->header()->count();
        for (int column = 0; column < columns; ++column)
            registry.writeInteger(columnWidthName(storageName, column), list->columnWidth(column));
    } catch (const std::exception &e) {
        showPlacementError(QStringLiteral("Ошибка записи настроек списка [%s]%s%s"), list, e);
    }
}

TStorage *GetStorage()
{
    static TStorage storage;
    return &storage;
}

// Each side is limited on its own: with 1920x1040 available the limit is 1904x1000, so 2000x800
// becomes 1904x800.
QSize ScreenFittedSize(const QWidget &window, QSize wanted)
{
    // Room for the window manager's frame and title bar.
    return wanted.boundedTo(window.screen()->availableGeometry().size() - QSize(16, 40));
}
