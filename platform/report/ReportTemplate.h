#pragma once

#include <QByteArray>
#include <QMarginsF>
#include <QRectF>
#include <QString>

#include <vector>

namespace morvane::report {

enum class BandKind { Title, PageHeader, PageFooter, MasterData, GroupHeader, GroupFooter, Summary };
enum class ObjectKind { Text, Line, Rectangle, RoundRectangle, Picture, CheckBox };
enum class TextAlign { Left, Center, Right };

struct ReportFont
{
    QString family = QStringLiteral("DejaVu Sans");
    double size = 10; // points
    bool bold = false;
    bool italic = false;
    bool operator==(const ReportFont &) const = default;
};

// Lengths are millimetres; an object's rectangle is relative to its band.
struct ReportObject
{
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;
    QString text; // text objects: literal text with [expressions]; check box: the expression
    ReportFont font;
    TextAlign align = TextAlign::Left;
    int decimals = -1; // digits of numbers in the text, -1 as they come
    bool frame = false;
    double frameWidth = 0.2;
    double radius = 2;  // rounded rectangle
    QByteArray picture; // image bytes (PNG, JPEG...)
    bool operator==(const ReportObject &) const = default;
};

struct ReportBand
{
    BandKind kind = BandKind::MasterData;
    double height = 5;
    QString dataset;   // master data: the dataset it runs over
    QString condition; // group header: the expression whose change starts a group
    std::vector<ReportObject> objects;
    bool operator==(const ReportBand &) const = default;
};

// One SELECT; `:name` placeholders are bound from the report parameters, {Filter}...{Filter10}
// mark where the runner's filter conditions go.
struct ReportDataset
{
    QString name;
    QString sql;
    bool operator==(const ReportDataset &) const = default;
};

struct ReportTemplate
{
    QSizeF pageSize{210, 297};
    QMarginsF margins{10, 10, 10, 10};
    std::vector<ReportDataset> datasets;
    std::vector<ReportBand> bands;
    bool operator==(const ReportTemplate &) const = default;
};

// The template as versioned UTF-8 JSON carrying our signature.
QByteArray saveTemplate(const ReportTemplate &report);
// Throws ReportError naming reportName when the bytes are no template of ours or are damaged.
ReportTemplate loadTemplate(const QByteArray &bytes, const QString &reportName);

// Names as stored in the JSON (also used by the prepared-report file).
QString bandKindName(BandKind kind);
QString objectKindName(ObjectKind kind);

} // namespace morvane::report
