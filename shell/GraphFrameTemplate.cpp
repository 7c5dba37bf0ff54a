/*
 * Base of the statistics charts: a strip with a picker and buttons above a bar chart. A picker
 * change or a refresh goes through BuildGraphShowingErrors to the subclass's BuildGraph, which is
 * expected to call ShowQueryAsBars with its query. The condition and its values wait in
 * m_condition and m_params until the next build. Export and print work on the chart as it stands
 * and reach dialogs and the desktop through replaceable functions.
 */
#include "GraphFrameTemplate.h"

#include "AtomicSave.h"
#include "Connection.h"
#include "Error.h"
#include "GifWriter.h"
#include "LocalizedDialogs.h"
#include "Translator.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLegend>
#include <QLinearGradient>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStackedBarSeries>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using morvane::i18n::msg;
using morvane::i18n::msgFormat;

namespace {

const QColor kPalette[24] = {
    {1, 123, 254},   {132, 0, 255},   {130, 0, 0},     {0, 128, 0},     {255, 0, 128},   {255, 165, 0},
    {64, 128, 128},  {128, 128, 64},  {192, 192, 192}, {128, 0, 255},   {181, 200, 240}, {128, 128, 192},
    {206, 230, 255}, {237, 217, 255}, {255, 198, 198}, {255, 255, 210}, {255, 210, 233}, {255, 227, 176},
    {216, 235, 235}, {231, 231, 207}, {233, 233, 233}, {233, 210, 255}, {231, 237, 250}, {235, 235, 245},
};

// Print margins in percent of the page: left, top, right, bottom.
constexpr double kMarginLeft = 0.14, kMarginTop = 0.20, kMarginRight = 0.15, kMarginBottom = 0.26;

// Holds the function that asks for the file name; returning a reference lets setFileChooser swap
// it while Export calls whatever is current. The previewer and the opener are kept the same way.
TfmGraphTemplate::FileChooser &fileChooser()
{
    static TfmGraphTemplate::FileChooser chooser = [](QWidget *parent, const QString &proposed) {
        return QFileDialog::getSaveFileName(
            parent, msg(u"Export to file"_s), proposed,
            u"JPEG file (*.jpg);;GIF file (*.gif);;PNG file (*.png);;BMP file (*.bmp)"_s);
    };
    return chooser;
}

TfmGraphTemplate::Previewer &previewer()
{
    static TfmGraphTemplate::Previewer preview = [](TfmGraphTemplate *frame) {
        QPrinter printer;
        printer.setDocName(frame->GraphTitle());
        QPrintPreviewDialog dialog(&printer, frame);
        dialog.setWindowTitle(frame->GraphTitle());
        // The preview asks for painting again whenever its settings change, so the area is worked
        // out from the current page each time. The margins leave the chart 71% of the width and
        // 54% of the height.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, frame, [frame](QPrinter *target) {
            QPainter painter(target);
            const QRect page = painter.viewport();
            const QRect area(int(page.width() * kMarginLeft), int(page.height() * kMarginTop),
                             int(page.width() * (1 - kMarginLeft - kMarginRight)),
                             int(page.height() * (1 - kMarginTop - kMarginBottom)));
            // The title shows on paper only.
            frame->Chart->setTitle(frame->ChartTitle());
            frame->chrtMain->render(&painter, area);
            frame->Chart->setTitle(QString());
        });
        dialog.exec();
    };
    return preview;
}

TfmGraphTemplate::Opener &opener()
{
    static TfmGraphTemplate::Opener open = [](const QString &fileName) {
        // fromLocalFile keeps characters such as "#" part of the path, where parsing the name as
        // an address would cut it there.
        QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
    };
    return open;
}

QToolButton *pictureButton(QWidget *parent, QStyle::StandardPixmap pixmap, const QString &key)
{
    auto *button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(pixmap));
    // One callback sets both text and tooltip, so the two match.
    morvane::i18n::keepTranslated(button, key, [button](const QString &text) {
        button->setText(text);
        button->setToolTip(text);
    });
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

} // namespace

const QColor &TfmGraphTemplate::PaletteColor(int index)
{
    // Wraps round in both directions: index 24 gives entry 0, and -1 gives 23. The second addition
    // is needed because % keeps the sign of a negative index in C++.
    return kPalette[((index % 24) + 24) % 24];
}

QColor TfmGraphTemplate::BarColor(int index, int seriesCount)
{
    const QColor &base = PaletteColor(index);
    if (seriesCount < 2)
        return base;
    // Further series are drawn darker by 20 per series and channel, stopping at 0. With two
    // series, (1, 123, 254) becomes (0, 83, 214).
    const int less = 20 * seriesCount;
    return QColor(std::max(0, base.red() - less), std::max(0, base.green() - less),
                  std::max(0, base.blue() - less));
}

TfmGraphTemplate::TfmGraphTemplate(morvane::db::Connection &db, QWidget *parent) : QFrame(parent), m_db(db)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_strip = new QHBoxLayout;
    m_strip->setContentsMargins(4, 4, 4, 0);
    dxGraphName = new QComboBox(this);
    dxGraphName->setObjectName(u"dxGraphName"_s);
    dxGraphName->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnRefresh = pictureButton(this, QStyle::SP_BrowserReload, u"Refresh"_s);
    btnPrint = pictureButton(this, QStyle::SP_FileDialogDetailedView, u"Print"_s);
    btnExport = pictureButton(this, QStyle::SP_DialogSaveButton, u"Export"_s);
    m_strip->addWidget(dxGraphName);
    m_strip->addWidget(btnRefresh);
    m_strip->addWidget(btnPrint);
    m_strip->addWidget(btnExport);
    m_strip->addStretch();
    layout->addLayout(m_strip);

    Chart = new QChart;
    // Runs from the bottom edge to the top in units of the painted box, so the darker tone stays
    // at the bottom at any size.
    QLinearGradient background(0, 1, 0, 0);
    background.setCoordinateMode(QGradient::ObjectBoundingMode);
    background.setColorAt(0, QColor(233, 229, 217));
    background.setColorAt(1, QColor(247, 247, 239));
    Chart->setBackgroundBrush(background);
    Chart->setBackgroundRoundness(0);
    Chart->layout()->setContentsMargins(0, 0, 0, 0);
    Chart->legend()->setAlignment(Qt::AlignBottom);
    Chart->setAnimationOptions(QChart::NoAnimation);
    // The view takes ownership of the chart.
    chrtMain = new QChartView(Chart, this);
    chrtMain->setObjectName(u"chrtMain"_s);
    chrtMain->setRenderHint(QPainter::Antialiasing);
    // Dragging a rectangle with the mouse zooms into that part of the chart.
    chrtMain->setRubberBand(QChartView::RectangleRubberBand);
    QPalette rubber = chrtMain->palette();
    rubber.setColor(QPalette::Highlight, Qt::gray);
    chrtMain->setPalette(rubber);
    layout->addWidget(chrtMain, 1);

    m_tipTimer = new QTimer(this);
    // The tip appears 200 ms after the pointer enters a bar; leaving the bar earlier stops the
    // timer and no tip shows.
    m_tipTimer->setSingleShot(true);
    m_tipTimer->setInterval(200);
    connect(m_tipTimer, &QTimer::timeout, this, &TfmGraphTemplate::ShowTip);

    connect(dxGraphName, &QComboBox::currentIndexChanged, this, [this] {
        // Filling the picker changes its current index as well, and that must not run queries.
        if (!m_filling)
            BuildGraphShowingErrors();
    });
    connect(btnRefresh, &QToolButton::clicked, this, [this] { BuildGraphShowingErrors(); });
    connect(btnPrint, &QToolButton::clicked, this, [this] { Print(); });
    connect(btnExport, &QToolButton::clicked, this, [this] { Export(); });
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, this, [this] {
        // The item data holds the untranslated key, from which the caption is made anew. Changing
        // an item's text does not change the index, so the chart has to be rebuilt explicitly
        // below.
        for (int i = 0; i < dxGraphName->count(); ++i)
            dxGraphName->setItemText(i, msg(dxGraphName->itemData(i).toString()));
        // A chart on show names its bars in the new language too.
        if (!Chart->series().isEmpty())
            BuildGraphShowingErrors();
    });
}

// Replaces the picker's entries and selects the first without building a chart; the first query
// waits for a refresh, a change of entry or a call from outside.
void TfmGraphTemplate::SetGraphNames(const QStringList &keys)
{
    m_filling = true;
    dxGraphName->clear();
    for (const QString &key : keys)
        dxGraphName->addItem(msg(key), key);
    dxGraphName->setMaxVisibleItems(std::max(1, int(keys.size())));
    dxGraphName->setCurrentIndex(keys.isEmpty() ? -1 : 0);
    m_filling = false;
}

// Only stores the condition; the chart on show stays as it is until the next build.
void TfmGraphTemplate::SetCondition(const QString &text, const morvane::db::Params &params)
{
    m_condition = text;
    m_params = params;
}

void TfmGraphTemplate::BuildGraph() {}

void TfmGraphTemplate::BuildGraphShowingErrors()
{
    try {
        BuildGraph();
    } catch (const std::exception &e) {
        // A chart whose query fails is left empty; the error is shown, the frame stays usable.
        Chart->removeAllSeries();
        morvane::reportError(e);
    }
}

QString TfmGraphTemplate::GraphTitle() const
{
    return dxGraphName->currentText();
}

// Draws the query's rows as one series of bars, one bar per row in the order of the result. The
// query runs before the chart is touched, so if it throws, nothing has been removed here yet. An
// empty result leaves a cleared chart, or the earlier series if clearFirst is false.
void TfmGraphTemplate::ShowQueryAsBars(const QString &sql, const QString &title, bool clearFirst,
                                       const morvane::db::Params &extra)
{
    morvane::db::Params params = m_params;
    // A value in extra replaces one of the same name from the section's condition.
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        params.insert(it.key(), it.value());
    const morvane::db::ResultSet result = m_db.query(sql, params);

    m_title = title;
    if (clearFirst) {
        Chart->removeAllSeries();
        for (QAbstractAxis *axis : Chart->axes())
            Chart->removeAxis(axis);
    }
    if (result.rows.empty())
        return;

    const int nameColumn = result.indexOf(u"Name"_s);
    const int valueColumn = result.indexOf(u"AValue"_s);
    // One bar set per bar, zero elsewhere: each bar keeps its own colour and legend entry.
    auto *series = new QStackedBarSeries;
    series->setName(title);
    series->setLabelsVisible(false);
    // Counted before the new series is added, hence the 1; the first series on a chart keeps the
    // plain palette colours.
    const int seriesCount = int(Chart->series().size()) + 1;
    const int count = int(result.rows.size());
    QStringList labels;
    for (int i = 0; i < count; ++i) {
        const QVariant name = nameColumn >= 0 ? result.rows[i][nameColumn] : QVariant();
        // Rows whose name is null are labelled "-", as is each bar when the result has no Name
        // column.
        const QString label = name.isNull() ? u"-"_s : name.toString();
        labels << label;
        auto *set = new QBarSet(label);
        const QColor colour = BarColor(i, seriesCount);
        set->setColor(colour);
        set->setBorderColor(colour);
        QPen pen(Qt::NoPen);
        set->setPen(pen);
        const double value = valueColumn >= 0 ? result.rows[i][valueColumn].toDouble() : 0.0;
        // Set i gets a value at position i and zeros elsewhere: for the values 5, 3 and 2 the
        // second set is 0, 3, 0. Stacking then shows just one colour in each column.
        for (int j = 0; j < count; ++j)
            set->append(j == i ? value : 0.0);
        connect(set, &QBarSet::hovered, this, [this, series, label, i](bool status, int index) {
            // Tips belong to position i alone; the zero parts of this set in the other columns are
            // ignored.
            if (!status || index != i) {
                m_tipTimer->stop();
                return;
            }
            // Each set has one value besides zeros, so the sums add up to the total of the bars.
            // For 5, 3 and 2 the second bar gives 100 * 3 / 10, shown as 30%. A total of zero
            // gives 0% instead of a division by zero.
            double whole = 0;
            for (QBarSet *each : series->barSets())
                whole += each->sum();
            const double percent = whole == 0 ? 0 : 100.0 * series->barSets().at(i)->at(i) / whole;
            m_tipText = u"%1 %2%"_s.arg(label, QString::number(percent, 'f', 0));
            m_tipTimer->start();
        });
        series->append(set);
    }
    Chart->addSeries(series);

    // The category axis is shared by every series; the first one defines the labels.
    QBarCategoryAxis *categories = nullptr;
    QValueAxis *values = nullptr;
    // Finds the axes left by an earlier series, so that a series added without clearing shares
    // them. New ones are made only where none is found.
    for (QAbstractAxis *axis : Chart->axes(Qt::Horizontal))
        categories = qobject_cast<QBarCategoryAxis *>(axis);
    for (QAbstractAxis *axis : Chart->axes(Qt::Vertical))
        values = qobject_cast<QValueAxis *>(axis);
    if (!categories) {
        categories = new QBarCategoryAxis;
        categories->append(labels);
        categories->setLabelsAngle(-90);
        Chart->addAxis(categories, Qt::AlignBottom);
    }
    if (!values) {
        values = new QValueAxis;
        Chart->addAxis(values, Qt::AlignLeft);
    }
    series->attachAxis(categories);
    series->attachAxis(values);
    // The range covers the largest bar of every series on the chart, not just the new one. If
    // there is no positive value, 0 to 1 is used, because a range of zero length could not be
    // drawn.
    double top = 0;
    for (QAbstractSeries *each : Chart->series())
        for (QBarSet *set : static_cast<QAbstractBarSeries *>(each)->barSets())
            for (int j = 0; j < set->count(); ++j)
                top = std::max(top, set->at(j));
    values->setRange(0, top > 0 ? top : 1);
    values->applyNiceNumbers();
    // Chosen after applyNiceNumbers, which can raise the maximum. From 10 upwards the labels are
    // whole numbers; below that %g keeps fractions such as 0.5.
    values->setLabelFormat(values->max() >= 10 ? u"%.0f"_s : u"%g"_s);
}

void TfmGraphTemplate::ShowTip()
{
    QToolTip::showText(QCursor::pos(), m_tipText, chrtMain);
}

QImage TfmGraphTemplate::ChartImage() const
{
    QSize size = chrtMain->size();
    // A view that has not been laid out yet can be tiny; the picture is then drawn at 640 by 480
    // instead.
    if (size.width() < 16 || size.height() < 16)
        size = QSize(640, 480);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    chrtMain->render(&painter, QRectF(QPointF(0, 0), QSizeF(size)), chrtMain->rect());
    // Ends painting before the image is handed to the caller.
    painter.end();
    return image;
}

// The suffix alone chooses the format, in upper or lower case; a name with no suffix or one not
// handled here is refused. The picture is encoded completely in memory first, so an encoding
// failure never touches the file on disk.
bool TfmGraphTemplate::ExportToFile(const QString &fileName, QString *error) const
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    QByteArray bytes;
    if (suffix == u"gif"_s) {
        if (!EncodeGif(ChartImage(), &bytes, error))
            return false;
    } else if (suffix == u"jpg"_s || suffix == u"png"_s || suffix == u"bmp"_s) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, suffix == u"jpg"_s ? QByteArrayLiteral("jpeg") : suffix.toLatin1());
        // Highest JPEG quality, which keeps thin lines and small lettering sharper.
        if (suffix == u"jpg"_s)
            writer.setQuality(100);
        if (!writer.write(ChartImage())) {
            *error = writer.errorString();
            return false;
        }
    } else {
        *error = msgFormat(u"msgUnknownExportFormat"_s, fileName);
        return false;
    }
    QString writeError;
    if (!morvane::files::saveAtomically(fileName, bytes, &writeError)) {
        *error = msg(u"msgCantSaveFileToDisk"_s).arg(fileName) + u'\n' + writeError;
        return false;
    }
    return true;
}

void TfmGraphTemplate::Export()
{
    const QString fileName = fileChooser()(this, GraphTitle());
    // An empty name means the user cancelled.
    if (fileName.isEmpty())
        return;
    QString error;
    if (!ExportToFile(fileName, &error)) {
        MessageDlgEx(error, mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    if (MessageDlgEx(msg(u"msgExportFinishedAndOpen"_s), mtConfirmation, {mbYes, mbNo}, 0, mbYes) == mrYes)
        opener()(fileName);
}

void TfmGraphTemplate::Print()
{
    // Takes the caption as it is now, since the language may have changed since the chart was
    // built.
    m_title = GraphTitle();
    previewer()(this);
}

// Returns the previous function, so a caller can put it back afterwards; the two setters below do
// the same.
TfmGraphTemplate::FileChooser TfmGraphTemplate::setFileChooser(FileChooser chooser)
{
    return std::exchange(fileChooser(), std::move(chooser));
}

TfmGraphTemplate::Previewer TfmGraphTemplate::setPreviewer(Previewer preview)
{
    return std::exchange(previewer(), std::move(preview));
}

TfmGraphTemplate::Opener TfmGraphTemplate::setOpener(Opener open)
{
    return std::exchange(opener(), std::move(open));
}

// Joins a further term to the section's condition, which may come with or without its leading
// WHERE. The brackets keep an OR in the condition from escaping the AND: "WHERE a = 1 OR b = 2"
// with "c = 3" gives "WHERE (a = 1 OR b = 2) AND c = 3". An empty condition gives "WHERE c = 3".
// The term gets no brackets, so one that contains OR must bring its own.
QString TfmGraphTemplate::ConditionAnd(const QString &term) const
{
    QString terms = m_condition.trimmed();
    if (terms.startsWith(u"WHERE"_s, Qt::CaseInsensitive))
        terms = terms.mid(5).trimmed();
    return terms.isEmpty() ? u"WHERE "_s + term : u"WHERE ("_s + terms + u") AND "_s + term;
}
