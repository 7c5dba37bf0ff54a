/*
 * Turns a report template into signed, indented JSON and back. Saving walks page, datasets and
 * bands with their objects into one JSON tree; loading checks syntax, signature and version in
 * that order, then reads the same keys into a template returned only when everything was read.
 * Drawing properties of objects go through the json helpers in both directions, and band kinds
 * through one name table. A key added on one side has to be added on the other, or the value is
 * lost between save and load.
 */
#include "ReportTemplate.h"

#include "ReportError.h"
#include "ReportJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace morvane::report {

namespace {

const char *const Signature = "MorvaneCRM report template";
constexpr int Version = 1;

// Indexed by BandKind, so the order has to follow the enum: entry 3, "masterData", stands for
// BandKind::MasterData. A renamed entry makes templates saved under the old name fail to load.
const char *const BandNames[] = {"title",       "pageHeader",  "pageFooter", "masterData",
                                 "groupHeader", "groupFooter", "summary"};

// Carries no data because bandKindOf does not know which report is being read; loadTemplate
// catches it and builds the message with the report's name.
struct BadTemplate
{
};

ReportError damagedTemplate(const QString &reportName)
{
    return ReportError(QStringLiteral("The report \"%1\" is damaged.").arg(reportName));
}

// The match is exact, case included. An unknown name throws instead of falling back to a default
// kind, so a band is not silently turned into another.
BandKind bandKindOf(const QString &name)
{
    for (int i = 0; i < int(std::size(BandNames)); ++i)
        if (name == QLatin1String(BandNames[i]))
            return BandKind(i);
    throw BadTemplate{};
}

QJsonArray rectToJson(const QRectF &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

} // namespace

QString bandKindName(BandKind kind)
{
    return QLatin1String(BandNames[int(kind)]);
}

QString objectKindName(ObjectKind kind)
{
    return json::kindName(kind);
}

QByteArray saveTemplate(const ReportTemplate &report)
{
    QJsonObject root;
    root[QStringLiteral("signature")] = QLatin1String(Signature);
    root[QStringLiteral("version")] = Version;
    root[QStringLiteral("page")] = QJsonArray{report.pageSize.width(), report.pageSize.height()};
    root[QStringLiteral("margins")] = QJsonArray{report.margins.left(), report.margins.top(),
                                                 report.margins.right(), report.margins.bottom()};
    QJsonArray datasets;
    for (const ReportDataset &d : report.datasets)
        datasets.append(QJsonObject{{QStringLiteral("name"), d.name}, {QStringLiteral("sql"), d.sql}});
    root[QStringLiteral("datasets")] = datasets;
    QJsonArray bands;
    for (const ReportBand &b : report.bands) {
        QJsonObject band;
        band[QStringLiteral("kind")] = bandKindName(b.kind);
        band[QStringLiteral("height")] = b.height;
        // An empty dataset or condition is left out of the file, and loading turns a missing key
        // back into an empty string, so the round trip keeps the value.
        if (!b.dataset.isEmpty())
            band[QStringLiteral("dataset")] = b.dataset;
        if (!b.condition.isEmpty())
            band[QStringLiteral("condition")] = b.condition;
        QJsonArray objects;
        for (const ReportObject &o : b.objects) {
            QJsonObject object = json::drawingToJson(o.kind, o.text, o.font, o.align, o.frame, o.frameWidth,
                                                     o.radius, o.picture);
            object[QStringLiteral("rect")] = rectToJson(o.rect);
            // Zero is a real setting, no decimals, so only negative values are left out; loading
            // restores those as -1.
            if (o.decimals >= 0)
                object[QStringLiteral("decimals")] = o.decimals;
            objects.append(object);
        }
        band[QStringLiteral("objects")] = objects;
        bands.append(band);
    }
    root[QStringLiteral("bands")] = bands;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

ReportTemplate loadTemplate(const QByteArray &bytes, const QString &reportName)
{
    const QString notOurs =
        QStringLiteral("The report \"%1\" is not a report of this program.").arg(reportName);
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        throw ReportError(notOurs);
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("signature")).toString() != QLatin1String(Signature))
        throw ReportError(notOurs);
    // A missing or non-numeric version becomes 0 and is refused below as not ours. With Version at
    // 1, a 2 gives the newer-version message instead. Versions from 1 up to Version are all read
    // by the same code.
    const int version = root.value(QStringLiteral("version")).toInt(0);
    if (version > Version)
        throw ReportError(
            QStringLiteral("The report \"%1\" was made by a newer version of the program.").arg(reportName));
    if (version < 1)
        throw ReportError(notOurs);
    // The signature has matched by now, so a failure from here on is reported as damage to our own
    // file, not as a foreign one.
    try {
        ReportTemplate report;
        const QJsonArray page = json::array(root, "page", 2);
        report.pageSize = QSizeF(json::positive(page[0]), json::positive(page[1]));
        const QJsonArray margins = json::array(root, "margins", 4);
        report.margins = QMarginsF(json::number(margins[0]), json::number(margins[1]),
                                   json::number(margins[2]), json::number(margins[3]));
        for (const QJsonValue &v : json::array(root, "datasets")) {
            const QJsonObject d = v.toObject();
            report.datasets.push_back({json::text(d, "name"), json::text(d, "sql")});
        }
        for (const QJsonValue &v : json::array(root, "bands")) {
            const QJsonObject b = v.toObject();
            ReportBand band;
            band.kind = bandKindOf(json::text(b, "kind"));
            band.height = json::positive(b.value(QStringLiteral("height")));
            // Both keys are optional: toString() gives an empty string when the key is absent or
            // holds another type, so neither case counts as damage.
            band.dataset = b.value(QStringLiteral("dataset")).toString();
            band.condition = b.value(QStringLiteral("condition")).toString();
            for (const QJsonValue &ov : json::array(b, "objects")) {
                const QJsonObject o = ov.toObject();
                ReportObject object;
                json::drawingFromJson(o, &object.kind, &object.text, &object.font, &object.align,
                                      &object.frame, &object.frameWidth, &object.radius, &object.picture);
                object.rect = json::rect(o);
                object.decimals = o.value(QStringLiteral("decimals")).toInt(-1);
                band.objects.push_back(object);
            }
            report.bands.push_back(std::move(band));
        }
        return report;
    } catch (const json::Malformed &) {
        throw damagedTemplate(reportName);
    } catch (const BadTemplate &) {
        throw damagedTemplate(reportName);
    }
}

} // namespace morvane::report
