/*
 * Makes the chart pages of the sections, through a maker if one is set and otherwise through a
 * shared library loaded on first use. Pages that come back are noted by their widget, so later
 * calls can get from a plain QWidget to its page. When no page can be made, the sections get a
 * label with the reason, and rebuilding that label does nothing.
 */
#include "ChartLibrary.h"

#include "ServiceRoutines.h"
#include "Translator.h"

#include <QFile>
#include <QHash>
#include <QLabel>
#include <QWidget>

#include <utility>

#include <dlfcn.h>

namespace {

TChartPageMaker &chartPageMaker()
{
    static TChartPageMaker maker;
    return maker;
}

// The pages by their widgets: the library's classes are not known to the program, so it keeps
// the pages it was given rather than casting.
QHash<const QWidget *, IChartPage *> &chartPages()
{
    static QHash<const QWidget *, IChartPage *> pages;
    return pages;
}

// Notes the page until its widget is destroyed. The lambda uses the widget's address only as a
// key, since the object is already being torn down by then.
IChartPage *keptPage(IChartPage *page)
{
    if (!page)
        return nullptr;
    QWidget *widget = page->Widget();
    chartPages().insert(widget, page);
    QObject::connect(widget, &QObject::destroyed, [widget] { chartPages().remove(widget); });
    return page;
}

// The factory of the library in the program's folder, resolved once; the library stays loaded for
// the run.
TCreateChart chartFactory(QString *error)
{
    // Stays null after a failure, so the next call tries to load the library again.
    static TCreateChart factory = nullptr;
    if (factory)
        return factory;
    const QString path = ProgramFolder() + QString::fromLatin1(kChartLibraryName);
    // RTLD_NOW resolves the functions the library needs at load time, so a missing one is reported
    // here and not in the middle of a later call.
    void *library = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *error = QString::fromLocal8Bit(::dlerror());
        return nullptr;
    }
    factory = reinterpret_cast<TCreateChart>(::dlsym(library, kChartFactoryName));
    // The message is fetched before dlclose, which could replace it.
    if (!factory) {
        *error = QString::fromLocal8Bit(::dlerror());
        ::dlclose(library);
    }
    return factory;
}

} // namespace

IChartPage *CreateChartPage(TChartKind kind, morvane::db::Connection &db, int userId, QWidget *parent,
                            QString *error)
{
    // A set maker has the last word: if it returns null, the library is not tried and the error
    // text is the maker's.
    if (const TChartPageMaker &maker = chartPageMaker())
        return keptPage(maker(kind, db, userId, parent, error));
    QString reason;
    if (const TCreateChart factory = chartFactory(&reason)) {
        // A null page means the library refused the version or the kind; for contacts the reason
        // reads "libMorvaneCharts.so: interface 1 or chart 3 not known".
        if (IChartPage *page = factory(kChartInterfaceVersion, int(kind), &db, userId, parent))
            return keptPage(page);
        reason = QStringLiteral("%1: interface %2 or chart %3 not known")
                     .arg(QString::fromLatin1(kChartLibraryName))
                     .arg(kChartInterfaceVersion)
                     .arg(int(kind));
    }
    qWarning("The statistics charts are not available: %s", qUtf8Printable(reason));
    *error = morvane::i18n::msgFormat(QStringLiteral("msgChartsNotLoaded"), reason);
    return nullptr;
}

IChartPage *ChartPageOf(QWidget *widget)
{
    return chartPages().value(widget);
}

QWidget *ChartPageWidget(TChartKind kind, morvane::db::Connection &db, int userId, QWidget *parent)
{
    QString error;
    if (IChartPage *page = CreateChartPage(kind, db, userId, parent, &error))
        return page->Widget();
    auto *label = new QLabel(error, parent);
    // FindChartPageWidget recognises the label by this name, so the two must stay the same.
    label->setObjectName(QStringLiteral("lblNoCharts"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QWidget *FindChartPageWidget(QWidget *parent)
{
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (ChartPageOf(child) || child->objectName() == QLatin1String("lblNoCharts"))
            return child;
    return nullptr;
}

void RebuildChartPage(QWidget *widget, const QString &condition, const morvane::db::Params &params)
{
    if (IChartPage *page = ChartPageOf(widget))
        page->Rebuild(condition, params);
}

TChartPageMaker SetChartPageMaker(TChartPageMaker maker)
{
    return std::exchange(chartPageMaker(), std::move(maker));
}
