/*
 * Turns a finished report into the bytes of a file and back. The layout is a 24-byte header line,
 * a 4-byte version, the pages as compact JSON and a SHA-256 hash of that JSON. Loading checks
 * these parts from the outside in before it parses anything, and answers each failure it detects
 * with the same error.
 */
#include "PreparedReport.h"

#include "ReportError.h"
#include "ReportJson.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QtEndian>

namespace morvane::report {

namespace {
const QByteArray Magic = QByteArrayLiteral("MORVANE-PREPARED-REPORT\n");
constexpr quint32 Version = 1;
// SHA-256 gives 32 bytes; loadPrepared finds the end of the JSON by this size.
constexpr int HashSize = 32;
} // namespace

QByteArray savePrepared(const PreparedReport &report)
{
    QJsonArray pages;
    for (const PreparedPage &p : report.pages) {
        QJsonArray items;
        for (const PreparedItem &i : p.items) {
            QJsonObject o = json::drawingToJson(i.kind, i.text, i.font, i.align, i.frame, i.frameWidth,
                                                i.radius, i.picture);
            o[QStringLiteral("rect")] = QJsonArray{i.rect.x(), i.rect.y(), i.rect.width(), i.rect.height()};
            // Written only when true; a missing entry reads back as false.
            if (i.checked)
                o[QStringLiteral("checked")] = true;
            items.append(o);
        }
        pages.append(QJsonObject{{QStringLiteral("size"), QJsonArray{p.size.width(), p.size.height()}},
                                 {QStringLiteral("items"), items}});
    }
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("name"), report.name}, {QStringLiteral("pages"), pages}})
            .toJson(QJsonDocument::Compact);
    QByteArray out = Magic;
    char word[4];
    // A fixed byte order makes the file the same on every machine. The length is passed to append
    // because the word holds zero bytes and has no terminator.
    qToBigEndian(Version, word);
    out.append(word, 4);
    out += payload;
    // The hash covers the exact JSON bytes, so loading must hash them as they stand and not after
    // parsing and writing them again.
    out += QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
    return out;
}

PreparedReport loadPrepared(const QByteArray &bytes)
{
    const ReportError damaged(
        QStringLiteral("The file is not a prepared report of this program or is damaged."));
    // The smallest accepted size is 24 + 4 + 32 = 60 bytes, which keeps the reads below inside the
    // data.
    if (!bytes.startsWith(Magic) || bytes.size() < Magic.size() + 4 + HashSize)
        throw damaged;
    if (qFromBigEndian<quint32>(bytes.constData() + Magic.size()) != Version)
        throw damaged;
    // For a file of 160 bytes this takes 160 - 24 - 4 - 32 = 100 bytes from offset 28.
    const QByteArray payload = bytes.mid(Magic.size() + 4, bytes.size() - Magic.size() - 4 - HashSize);
    if (QCryptographicHash::hash(payload, QCryptographicHash::Sha256) != bytes.right(HashSize))
        throw damaged;
    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    if (!doc.isObject())
        throw damaged;
    try {
        PreparedReport report;
        report.name = doc.object().value(QStringLiteral("name")).toString();
        for (const QJsonValue &pv : json::array(doc.object(), "pages")) {
            const QJsonObject p = pv.toObject();
            PreparedPage page;
            const QJsonArray size = json::array(p, "size", 2);
            page.size = QSizeF(json::positive(size[0]), json::positive(size[1]));
            for (const QJsonValue &iv : json::array(p, "items")) {
                const QJsonObject o = iv.toObject();
                PreparedItem item;
                json::drawingFromJson(o, &item.kind, &item.text, &item.font, &item.align, &item.frame,
                                      &item.frameWidth, &item.radius, &item.picture);
                item.rect = json::rect(o);
                item.checked = o.value(QStringLiteral("checked")).toBool();
                page.items.push_back(std::move(item));
            }
            report.pages.push_back(std::move(page));
        }
        return report;
    } catch (const json::Malformed &) {
        // The JSON helpers report a wrong shape as Malformed; callers see only ReportError.
        throw damaged;
    }
}

} // namespace morvane::report
