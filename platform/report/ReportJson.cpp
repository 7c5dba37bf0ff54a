/*
 * Converts the drawing attributes of report objects to and from JSON, and checks values as they
 * are read. The small readers (array, number, positive, text, rect) each fetch one value and throw
 * Malformed when it is absent, of the wrong type or out of range. drawingToJson and
 * drawingFromJson are a pair built on them and on the shared name tables: what the writer leaves
 * out, the reader must be able to fill in.
 */
#include "ReportJson.h"

#include <cmath>

namespace morvane::report::json {

namespace {
// Indexed by the numeric value of ObjectKind, so the order must follow the enum. The names are
// also the stored format: after a rename, JSON written earlier fails to read.
const char *const ObjectNames[] = {"text", "line", "rectangle", "roundRectangle", "picture", "checkBox"};
// Indexed by TextAlign in the same way.
const char *const AlignNames[] = {"left", "center", "right"};
} // namespace

QString kindName(ObjectKind kind)
{
    return QLatin1String(ObjectNames[int(kind)]);
}

// A negative size accepts any length. A missing key yields an undefined value, which is not an
// array and so throws as well.
QJsonArray array(const QJsonObject &o, const char *key, int size)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray() || (size >= 0 && v.toArray().size() != size))
        throw Malformed{};
    return v.toArray();
}

// Bounds the magnitude to 100000, limit included, so later scaling to dots starts from finite,
// moderate numbers.
double number(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()) || std::abs(v.toDouble()) > 100000)
        throw Malformed{};
    return v.toDouble();
}

double positive(const QJsonValue &v)
{
    const double d = number(v);
    if (d <= 0)
        throw Malformed{};
    return d;
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString())
        throw Malformed{};
    return v.toString();
}

// Stored as [x, y, width, height]. The position may be negative and a size may be zero, as a
// horizontal or vertical line needs.
QRectF rect(const QJsonObject &o)
{
    const QJsonArray r = array(o, "rect", 4);
    const double w = number(r[2]), h = number(r[3]);
    if (w < 0 || h < 0)
        throw Malformed{};
    return QRectF(number(r[0]), number(r[1]), w, h);
}

QJsonObject drawingToJson(ObjectKind kind, const QString &text, const ReportFont &font, TextAlign align,
                          bool frame, double frameWidth, double radius, const QByteArray &picture)
{
    QJsonObject o;
    o[QStringLiteral("kind")] = kindName(kind);
    if (!text.isEmpty())
        o[QStringLiteral("text")] = text;
    o[QStringLiteral("font")] = QJsonObject{{QStringLiteral("family"), font.family},
                                            {QStringLiteral("size"), font.size},
                                            {QStringLiteral("bold"), font.bold},
                                            {QStringLiteral("italic"), font.italic}};
    o[QStringLiteral("align")] = QLatin1String(AlignNames[int(align)]);
    o[QStringLiteral("frame")] = frame;
    o[QStringLiteral("frameWidth")] = frameWidth;
    // Other kinds leave the radius out, and drawingFromJson then gives them its default of 2.
    if (kind == ObjectKind::RoundRectangle)
        o[QStringLiteral("radius")] = radius;
    if (!picture.isEmpty())
        o[QStringLiteral("picture")] = QString::fromLatin1(picture.toBase64());
    return o;
}

// Only "kind" is required. The outputs are filled one after another, so a Malformed thrown midway
// leaves the earlier ones already changed.
void drawingFromJson(const QJsonObject &o, ObjectKind *kind, QString *text, ReportFont *font,
                     TextAlign *align, bool *frame, double *frameWidth, double *radius, QByteArray *picture)
{
    // Qualified because the parameter named text hides the function.
    const QString k = json::text(o, "kind");
    const auto at = std::find_if(std::begin(ObjectNames), std::end(ObjectNames),
                                 [&](const char *n) { return k == QLatin1String(n); });
    if (at == std::end(ObjectNames))
        throw Malformed{};
    *kind = ObjectKind(at - std::begin(ObjectNames));
    *text = o.value(QStringLiteral("text")).toString();
    const QJsonObject f = o.value(QStringLiteral("font")).toObject();
    // Family and size keep the caller's values when absent, so *font must hold its defaults on
    // entry; bold and italic fall back to false.
    font->family = f.value(QStringLiteral("family")).toString(font->family);
    font->size = f.contains(QStringLiteral("size")) ? positive(f.value(QStringLiteral("size"))) : font->size;
    font->bold = f.value(QStringLiteral("bold")).toBool();
    font->italic = f.value(QStringLiteral("italic")).toBool();
    const QString a = o.value(QStringLiteral("align")).toString(QStringLiteral("left"));
    *align = TextAlign::Left;
    // An unknown alignment name stays Left instead of throwing, unlike an unknown kind.
    for (int i = 0; i < 3; ++i)
        if (a == QLatin1String(AlignNames[i]))
            *align = TextAlign(i);
    *frame = o.value(QStringLiteral("frame")).toBool();
    *frameWidth =
        o.contains(QStringLiteral("frameWidth")) ? number(o.value(QStringLiteral("frameWidth"))) : 0.2;
    *radius = o.contains(QStringLiteral("radius")) ? number(o.value(QStringLiteral("radius"))) : 2;
    // Without the key *picture is not touched. A damaged base64 text throws instead of giving a
    // partly decoded picture.
    if (o.contains(QStringLiteral("picture"))) {
        const auto decoded = QByteArray::fromBase64Encoding(json::text(o, "picture").toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Malformed{};
        *picture = *decoded;
    }
}

} // namespace morvane::report::json
