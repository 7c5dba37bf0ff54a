/*
 * Lets a report template be edited on a drawing surface, with a toolbar, property fields and an
 * SQL box around it. The template and the indices of the selected band and object live in the
 * designer; the canvas, its friend, reads them to paint and hit-test and turns mouse and key input
 * into calls on the designer. Editing methods change the template in millimetres, refresh the
 * canvas and emit changed(), while selecting or loading a template does not emit it. The editors
 * are filled from the selection with m_refreshing set, so that their own signals don't write back.
 * Adding and deleting change the lists first and select afterwards, because select() checks its
 * indices against the current lists.
 */
#include "ReportDesigner.h"

#include "PreparedReport.h"
#include "ReportRender.h"
#include "Translator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

using morvane::i18n::msg;
using namespace morvane::report;

namespace {

constexpr int CaptionPx = 16; // the band's name above its area
// Blank strip left of the bands; relayout() reserves the same width on the right.
constexpr int LeftPx = 20;
constexpr int HandlePx = 7; // the square at an object's lower right corner that resizes it
// Step of a mouse drag and of an arrow key pressed without Ctrl.
constexpr double GridMm = 0.5;

// Message keys of the band and object kinds, in their enumerations' order.
const char *const BandTitles[] = {"rdTitle",       "rdPageHeader",  "rdPageFooter", "rdMasterData",
                                  "rdGroupHeader", "rdGroupFooter", "rdSummary"};
// The constructor's handlers cast the combo box index straight to the kind, so an entry out of
// order would add a different object than the one named.
const char *const ObjectTitles[] = {"rdText",    "rdLine",    "rdRectangle", "rdRoundedRectangle",
                                    "rdPicture", "rdCheckBox"};

// Rounds to the nearest multiple of GridMm, halves away from zero: 0.2 mm gives 0 and 0.26 mm
// gives 0.5.
double snap(double mm)
{
    return std::round(mm / GridMm) * GridMm;
}

} // namespace

// The bands one below the other, each with its name above it, drawn at the designer's scale.
class ReportDesignCanvas : public QWidget
{
public:
    explicit ReportDesignCanvas(ReportDesigner *designer) : QWidget(designer), m_designer(designer)
    {
        // Moves are then also delivered with no button down; mouseMoveEvent() drops them through
        // m_dragging.
        setMouseTracking(true);
        // A click has to give the canvas the keyboard focus, or Delete and the arrow keys would
        // not reach it.
        setFocusPolicy(Qt::StrongFocus);
    }

    // Y of a band's area, below its caption, found by adding up the bands before it. The first
    // band is at 6 + 16 = 22; if it is 8 mm high (30 px), the second is at 6 + 16 + 30 + 6 + 16 =
    // 74. The band count itself is a valid argument, which relayout() uses to find the end of the
    // content.
    int bandTop(int band) const
    {
        int y = 6;
        for (int b = 0; b < band; ++b)
            y += CaptionPx +
                 qRound(m_designer->m_report.bands[std::size_t(b)].height * ReportDesigner::scale()) + 6;
        return y + CaptionPx;
    }

    // Converts an object's millimetres within its band to canvas pixels. An object at 10 mm, 2 mm
    // in the first band starts at about x 57.8, y 29.6. Both indices must be valid.
    QRectF objectRect(int band, int object) const
    {
        const ReportObject &o = m_designer->m_report.bands[std::size_t(band)].objects[std::size_t(object)];
        const double s = ReportDesigner::scale();
        // At least 3 px each way, so that a line with zero height still has a box to outline and
        // to click.
        return QRectF(LeftPx + o.rect.x() * s, bandTop(band) + o.rect.y() * s,
                      std::max(3.0, o.rect.width() * s), std::max(3.0, o.rect.height() * s));
    }

    // Needed after a change to the bands or their heights. The minimum size is what makes the
    // surrounding scroll area scroll: 190 mm between the margins gives 718 px plus two side
    // strips, 758 px wide.
    void relayout()
    {
        const auto &r = m_designer->m_report;
        const int bands = int(r.bands.size());
        setMinimumSize(LeftPx * 2 + qRound((r.pageSize.width() - r.margins.left() - r.margins.right()) *
                                           ReportDesigner::scale()),
                       bandTop(bands) + 20);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().base());
        const auto &r = m_designer->m_report;
        const double s = ReportDesigner::scale();
        const double width = (r.pageSize.width() - r.margins.left() - r.margins.right()) * s;
        for (int b = 0; b < int(r.bands.size()); ++b) {
            const ReportBand &band = r.bands[std::size_t(b)];
            const int top = bandTop(b);
            const QRectF area(LeftPx, top, width, band.height * s);
            // The caption is highlighted when the band itself is selected, not when one of its
            // objects is.
            p.fillRect(QRectF(LeftPx, top - CaptionPx, width, CaptionPx),
                       b == m_designer->m_band && m_designer->m_object < 0 ? QColor(180, 200, 240)
                                                                           : QColor(225, 225, 225));
            p.setPen(Qt::darkGray);
            QString caption = msg(QLatin1String(BandTitles[int(band.kind)]));
            if (!band.dataset.isEmpty())
                caption += QStringLiteral(": ") + band.dataset;
            if (!band.condition.isEmpty())
                caption += QStringLiteral(": ") + band.condition;
            p.drawText(QRectF(LeftPx + 4, top - CaptionPx, width - 8, CaptionPx), Qt::AlignVCenter, caption);
            p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
            p.drawRect(area);

            // The objects as the engine draws them, with their texts unevaluated.
            PreparedPage page;
            // Back to millimetres, since drawPage() is given the scale separately.
            page.size = QSizeF(width / s, band.height);
            for (const ReportObject &o : band.objects) {
                PreparedItem item;
                item.kind = o.kind;
                item.rect = o.rect;
                item.text = o.text;
                item.font = o.font;
                item.align = o.align;
                item.frame = o.frame;
                item.frameWidth = o.frameWidth;
                item.radius = o.radius;
                item.picture = o.picture;
                page.items.push_back(item);
            }
            // The shift to the band's corner must be undone before the outlines below, because
            // objectRect() already returns canvas coordinates.
            p.save();
            p.translate(LeftPx, top);
            drawPage(p, page, s);
            p.restore();
            for (int o = 0; o < int(band.objects.size()); ++o) {
                const QRectF box = objectRect(b, o);
                if (b == m_designer->m_band && o == m_designer->m_object) {
                    p.setPen(QPen(QColor(0, 90, 200), 1, Qt::DashLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(box);
                    // The resize handle; mousePressEvent() tests nearly the same square, so change
                    // both together.
                    p.fillRect(
                        QRectF(box.right() - HandlePx + 1, box.bottom() - HandlePx + 1, HandlePx, HandlePx),
                        QColor(0, 90, 200));
                } else if (band.objects[std::size_t(o)].kind == ObjectKind::Text &&
                           !band.objects[std::size_t(o)].frame) {
                    // Text without a frame shows no bounds of its own, so a dotted outline marks
                    // the area it occupies.
                    p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(box);
                }
            }
        }
    }

    // Searches in reverse painting order, so that the topmost of overlapping objects is hit.
    // Within a band the objects come before the band's own area. A press in the gap between bands
    // that hits no object clears the selection.
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPointF pos = event->position();
        const auto &r = m_designer->m_report;
        for (int b = int(r.bands.size()) - 1; b >= 0; --b) {
            for (int o = int(r.bands[std::size_t(b)].objects.size()) - 1; o >= 0; --o) {
                const QRectF box = objectRect(b, o);
                // Two pixels of tolerance make thin lines easier to hit.
                if (box.adjusted(-2, -2, 2, 2).contains(pos)) {
                    m_designer->select(b, o);
                    // Reaches 2 px beyond the corner, matching the tolerance of the hit test
                    // above.
                    m_resizing =
                        QRectF(box.right() - HandlePx, box.bottom() - HandlePx, HandlePx + 2, HandlePx + 2)
                            .contains(pos);
                    m_dragFrom = pos;
                    m_dragging = true;
                    return;
                }
            }
            const int top = bandTop(b);
            // Only the height is compared, so a press beside the band selects it too. The caption
            // counts as part of the band.
            if (pos.y() >= top - CaptionPx &&
                pos.y() < top + r.bands[std::size_t(b)].height * ReportDesigner::scale()) {
                m_designer->select(b);
                return;
            }
        }
        m_designer->select(-1);
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging)
            return;
        // Movement since the last applied step, converted from pixels to millimetres.
        const QPointF delta = (event->position() - m_dragFrom) / ReportDesigner::scale();
        // The distance is rounded, not the position: an object at 1.2 mm goes to 1.7 mm, not to a
        // grid line.
        const double dx = snap(delta.x()), dy = snap(delta.y());
        if (dx == 0 && dy == 0)
            return;
        if (m_resizing)
            m_designer->resizeSelected(dx, dy);
        else
            m_designer->moveSelected(dx, dy);
        // Advances by the applied step rather than to the pointer, so the rounding remainder
        // carries over to the next event. A move of 4 px is 1.06 mm and applies 1 mm, or 3.78 px;
        // the remaining 0.22 px still counts.
        m_dragFrom += QPointF(dx, dy) * ReportDesigner::scale();
    }

    void mouseReleaseEvent(QMouseEvent *) override { m_dragging = false; }

    // Delete removes the selection and arrows move the selected object by 0.5 mm, or by 5 mm with
    // Ctrl. With Shift they change its size instead.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Delete) {
            m_designer->deleteSelected();
            return;
        }
        const double step = event->modifiers() & Qt::ControlModifier ? 5 : GridMm;
        const bool resize = event->modifiers() & Qt::ShiftModifier;
        double dx = 0, dy = 0;
        switch (event->key()) {
        case Qt::Key_Left:
            dx = -step;
            break;
        case Qt::Key_Right:
            dx = step;
            break;
        case Qt::Key_Up:
            dy = -step;
            break;
        case Qt::Key_Down:
            dy = step;
            break;
        default:
            // Unhandled keys go to the base class, which lets them travel on to the parent widget.
            QWidget::keyPressEvent(event);
            return;
        }
        if (resize)
            m_designer->resizeSelected(dx, dy);
        else
            m_designer->moveSelected(dx, dy);
    }

private:
    // Kept separately because the scroll area takes over as the canvas's parent, so parentWidget()
    // would not lead to the designer.
    ReportDesigner *m_designer;
    // Canvas position up to which the drag has already been applied.
    QPointF m_dragFrom;
    bool m_dragging = false;
    // Decided at the press and kept for the whole drag, even when the pointer leaves the handle.
    bool m_resizing = false;
};

// 96 pixels per inch over 25.4 mm per inch, about 3.78 pixels per millimetre.
double ReportDesigner::scale()
{
    return 96.0 / 25.4;
}

ReportDesigner::ReportDesigner(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *tools = new QHBoxLayout;
    using morvane::i18n::translatedText;
    // Takes the array by reference, so its length stays known to the loop and the list follows the
    // array.
    const auto keys = [](const auto &titles) {
        QStringList out;
        for (const char *t : titles)
            out << QLatin1String(t);
        return out;
    };
    // The items must stay in enumeration order, as the add button casts the current index to
    // BandKind.
    m_bandKind = morvane::i18n::translatedItems(new QComboBox(this), keys(BandTitles));
    m_bandKind->setCurrentIndex(int(BandKind::MasterData));
    auto *addBandButton = translatedText(new QPushButton(this), QStringLiteral("rdAddBand"));
    m_objectKind = morvane::i18n::translatedItems(new QComboBox(this), keys(ObjectTitles));
    auto *addObjectButton = translatedText(new QPushButton(this), QStringLiteral("rdAddObject"));
    auto *deleteButton = translatedText(new QPushButton(this), QStringLiteral("Delete"));
    auto *previewButton = translatedText(new QPushButton(this), QStringLiteral("rdPreview"));
    auto *saveButton = translatedText(new QPushButton(this), QStringLiteral("Save"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{m_bandKind, addBandButton, m_objectKind, addObjectButton,
                                          deleteButton, previewButton, saveButton})
        tools->addWidget(w);
    tools->addStretch();
    layout->addLayout(tools);

    auto *properties = new QHBoxLayout;
    properties->addWidget(translatedText(new QLabel(this), QStringLiteral("rdTextLabel")));
    m_text = new QLineEdit(this);
    properties->addWidget(m_text, 1);
    auto *fontButton = translatedText(new QPushButton(this), QStringLiteral("rdFont"));
    properties->addWidget(fontButton);
    m_frame = translatedText(new QCheckBox(this), QStringLiteral("rdFrame"));
    properties->addWidget(m_frame);
    properties->addWidget(translatedText(new QLabel(this), QStringLiteral("rdBandHeight")));
    m_height = new QDoubleSpinBox(this);
    // A band height outside this range is shown clamped, but m_refreshing keeps the clamped value
    // from being written to the template.
    m_height->setRange(1, 250);
    m_height->setSingleStep(0.5);
    properties->addWidget(m_height);
    layout->addLayout(properties);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    auto *scroll = new QScrollArea(splitter);
    m_canvas = new ReportDesignCanvas(this);
    m_canvas->setObjectName(QStringLiteral("designCanvas"));
    scroll->setWidget(m_canvas);
    // Lets the canvas grow to fill a larger view, while its minimum size still forces scrolling in
    // a smaller one.
    scroll->setWidgetResizable(true);
    m_sql = new QPlainTextEdit(splitter);
    morvane::i18n::keepTranslated(m_sql, QStringLiteral("rdSqlPrompt"),
                                  [this](const QString &text) { m_sql->setPlaceholderText(text); });
    // The band captions are painted in the interface language.
    connect(&morvane::i18n::translator(), &morvane::i18n::Translator::languageChanged, m_canvas,
            qOverload<>(&QWidget::update));
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({480, 110});
    layout->addWidget(splitter, 1);

    connect(addBandButton, &QPushButton::clicked, this,
            [this] { addBand(BandKind(m_bandKind->currentIndex())); });
    connect(addObjectButton, &QPushButton::clicked, this,
            [this] { addObject(ObjectKind(m_objectKind->currentIndex())); });
    connect(deleteButton, &QPushButton::clicked, this, &ReportDesigner::deleteSelected);
    connect(previewButton, &QPushButton::clicked, this, &ReportDesigner::previewRequested);
    // The template is serialised at the click, so the owner receives the state of that moment as
    // bytes.
    connect(saveButton, &QPushButton::clicked, this, [this] { emit saveRequested(saveTemplate(m_report)); });
    connect(fontButton, &QPushButton::clicked, this, &ReportDesigner::chooseFont);
    // textEdited fires for user input but not for setText(), so this connection needs no
    // m_refreshing check. The three guarded ones below also fire on changes made by code.
    connect(m_text, &QLineEdit::textEdited, this, &ReportDesigner::setSelectedText);
    connect(m_frame, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            setSelectedFrame(on);
    });
    connect(m_height, &QDoubleSpinBox::valueChanged, this, [this](double mm) {
        if (!m_refreshing)
            setSelectedBandHeight(mm);
    });
    connect(m_sql, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            setDatasetSql(m_sql->toPlainText());
    });
    // Nothing is selected yet, so this disables the text, frame and height editors.
    refreshEditors();
}

// Replaces the template and selects its first band, if there is one. The old indices are reset
// before anything reads them, as they may lie outside the new lists.
void ReportDesigner::setTemplate(ReportTemplate report)
{
    m_report = std::move(report);
    m_band = m_report.bands.empty() ? -1 : 0;
    m_object = -1;
    // Without the flag, filling the box would run setDatasetSql(), which emits changed() and adds
    // a dataset to a template that has none.
    m_refreshing = true;
    m_sql->setPlainText(m_report.datasets.empty() ? QString() : m_report.datasets.front().sql);
    m_refreshing = false;
    m_canvas->relayout();
    refreshEditors();
}

// An index out of range becomes -1, and without a valid band no object is selected either. Callers
// can therefore pass -1 to clear the selection, and the other methods can index with any value
// that is not negative.
void ReportDesigner::select(int band, int object)
{
    m_band = band >= 0 && band < int(m_report.bands.size()) ? band : -1;
    m_object = m_band >= 0 && object >= 0 && object < int(m_report.bands[std::size_t(m_band)].objects.size())
                   ? object
                   : -1;
    refreshEditors();
    m_canvas->update();
}

// Null when no object is selected. The pointer leads into the band's object list, so it must not
// be kept across adding or deleting.
ReportObject *ReportDesigner::selectedObjectPtr()
{
    if (m_band < 0 || m_object < 0)
        return nullptr;
    return &m_report.bands[std::size_t(m_band)].objects[std::size_t(m_object)];
}

// Copies the selection into the editors and disables those that don't apply. The flag is cleared
// unconditionally at the end, so a caller that sets it itself can't rely on it after this call.
void ReportDesigner::refreshEditors()
{
    m_refreshing = true;
    const ReportObject *o = selectedObjectPtr();
    // Text can be edited for the two kinds that addObject() gives a text.
    m_text->setEnabled(o && (o->kind == ObjectKind::Text || o->kind == ObjectKind::CheckBox));
    m_text->setText(o ? o->text : QString());
    m_frame->setEnabled(o);
    m_frame->setChecked(o && o->frame);
    m_height->setEnabled(m_band >= 0);
    if (m_band >= 0)
        m_height->setValue(m_report.bands[std::size_t(m_band)].height);
    m_refreshing = false;
}

// Inserts a band 5 mm high for master data and 8 mm high for other kinds, then selects it. A
// master data band is tied to the first dataset, which is created from the SQL box when the
// template has none.
void ReportDesigner::addBand(BandKind kind)
{
    ReportBand band;
    band.kind = kind;
    band.height = kind == BandKind::MasterData ? 5 : 8;
    if (kind == BandKind::MasterData) {
        if (m_report.datasets.empty())
            m_report.datasets.push_back({QStringLiteral("Data"), m_sql->toPlainText()});
        band.dataset = m_report.datasets.front().name;
    }
    // After the selected band, or at the end.
    const int at = m_band >= 0 ? m_band + 1 : int(m_report.bands.size());
    m_report.bands.insert(m_report.bands.begin() + at, band);
    m_canvas->relayout();
    // Has to follow the insertion: when appending, the index would still be out of range before
    // it.
    select(at);
    emit changed();
}

// Puts the object at the band's upper left corner, 30 mm wide (4 mm for a check box) and 5 mm
// high, or as high as a lower band allows. Does nothing without a selected band.
void ReportDesigner::addObject(ObjectKind kind)
{
    if (m_band < 0)
        return;
    ReportBand &band = m_report.bands[std::size_t(m_band)];
    ReportObject o;
    o.kind = kind;
    o.rect = QRectF(0, 0, kind == ObjectKind::CheckBox ? 4 : 30, std::min(band.height, 5.0));
    if (kind == ObjectKind::Text)
        o.text = QStringLiteral("Text");
    else if (kind == ObjectKind::Line)
        o.rect.setHeight(0);
    else if (kind == ObjectKind::CheckBox)
        o.text = QStringLiteral("1");
    band.objects.push_back(o);
    m_canvas->update();
    select(m_band, int(band.objects.size()) - 1);
    emit changed();
}

// Removes the selected object, or the whole band with its objects when no object is selected.
// After an object is gone its band is selected, so a second Delete removes the band.
void ReportDesigner::deleteSelected()
{
    if (m_band < 0)
        return;
    auto &bands = m_report.bands;
    if (m_object >= 0) {
        auto &objects = bands[std::size_t(m_band)].objects;
        objects.erase(objects.begin() + m_object);
        select(m_band);
    } else {
        bands.erase(bands.begin() + m_band);
        // The next band moves into the freed index and becomes selected; after the last one it is
        // the band before. Deleting the only band gives min(0, -1) = -1, no selection.
        select(std::min(m_band, int(bands.size()) - 1));
    }
    m_canvas->relayout();
    emit changed();
}

// Shifts the object and keeps it between the page margins and within the band's height. With 190
// mm available, an object 30 mm wide stops at x = 160.
void ReportDesigner::moveSelected(double dxMm, double dyMm)
{
    ReportObject *o = selectedObjectPtr();
    if (!o)
        return;
    const ReportBand &band = m_report.bands[std::size_t(m_band)];
    const double width = m_report.pageSize.width() - m_report.margins.left() - m_report.margins.right();
    // The inner max keeps the upper limit from falling below 0, which std::clamp does not allow;
    // an object larger than the band is held at 0.
    o->rect.moveTo(std::clamp(o->rect.x() + dxMm, 0.0, std::max(0.0, width - o->rect.width())),
                   std::clamp(o->rect.y() + dyMm, 0.0, std::max(0.0, band.height - o->rect.height())));
    m_canvas->update();
    emit changed();
}

void ReportDesigner::resizeSelected(double dwMm, double dhMm)
{
    ReportObject *o = selectedObjectPtr();
    if (!o)
        return;
    // A line may shrink to 0 in either direction, which makes it exactly horizontal or vertical;
    // other kinds keep 1 mm.
    const double minimum = o->kind == ObjectKind::Line ? 0 : 1;
    o->rect.setWidth(std::max(minimum, o->rect.width() + dwMm));
    o->rect.setHeight(std::max(minimum, o->rect.height() + dhMm));
    m_canvas->update();
    emit changed();
}

void ReportDesigner::setSelectedText(const QString &text)
{
    if (ReportObject *o = selectedObjectPtr()) {
        o->text = text;
        // True when the call comes from code. While the user types the texts are equal, and
        // skipping the refresh leaves the cursor where it is.
        if (m_text->text() != text)
            refreshEditors();
        m_canvas->update();
        emit changed();
    }
}

// No editor shows the font, so there is nothing to refresh besides the canvas.
void ReportDesigner::setSelectedFont(const ReportFont &font)
{
    if (ReportObject *o = selectedObjectPtr()) {
        o->font = font;
        m_canvas->update();
        emit changed();
    }
}

void ReportDesigner::setSelectedFrame(bool frame)
{
    if (ReportObject *o = selectedObjectPtr()) {
        o->frame = frame;
        // Brings the check box in line when the call comes from code; the toggled signal this may
        // cause is ignored through m_refreshing.
        refreshEditors();
        m_canvas->update();
        emit changed();
    }
}

void ReportDesigner::setSelectedBandHeight(double mm)
{
    if (m_band < 0 || mm <= 0)
        return;
    m_report.bands[std::size_t(m_band)].height = mm;
    refreshEditors();
    // A new height moves the bands below and changes the canvas size, so a plain repaint is not
    // enough.
    m_canvas->relayout();
    emit changed();
}

// Writes to the first dataset, creating one named Data if there is none.
void ReportDesigner::setDatasetSql(const QString &sql)
{
    if (m_report.datasets.empty())
        m_report.datasets.push_back({QStringLiteral("Data"), {}});
    m_report.datasets.front().sql = sql;
    // Rewriting the box while the user types would reset the cursor, so it is set only when its
    // text differs.
    if (m_sql->toPlainText() != sql) {
        m_refreshing = true;
        m_sql->setPlainText(sql);
        m_refreshing = false;
    }
    emit changed();
}

// The dialog runs its own event loop, so the object pointer is not used after it;
// setSelectedFont() looks the selection up again.
void ReportDesigner::chooseFont()
{
    ReportObject *o = selectedObjectPtr();
    if (!o)
        return;
    QFont current(o->font.family);
    current.setPointSizeF(o->font.size);
    current.setBold(o->font.bold);
    current.setItalic(o->font.italic);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (ok)
        setSelectedFont({chosen.family(), chosen.pointSizeF(), chosen.bold(), chosen.italic()});
}
