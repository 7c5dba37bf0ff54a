#pragma once

#include "ReportTemplate.h"

#include <QByteArray>
#include <QRectF>
#include <QString>

#include <vector>

namespace morvane::report {

// One drawn object of a prepared page; its rectangle is in millimetres from the page's corner.
struct PreparedItem
{
    ObjectKind kind = ObjectKind::Text;
    QRectF rect;
    QString text;
    ReportFont font;
    TextAlign align = TextAlign::Left;
    bool frame = false;
    double frameWidth = 0.2;
    double radius = 2;
    QByteArray picture;
    bool checked = false;
    bool operator==(const PreparedItem &) const = default;
};

struct PreparedPage
{
    QSizeF size{210, 297};
    std::vector<PreparedItem> items;
    bool operator==(const PreparedPage &) const = default;
};

struct PreparedReport
{
    QString name;
    std::vector<PreparedPage> pages;
    bool operator==(const PreparedReport &) const = default;
};

// The prepared-report file of this program: a header, the pages and a checksum.
QByteArray savePrepared(const PreparedReport &report);
// Throws ReportError when the bytes are no prepared report of ours or are damaged.
PreparedReport loadPrepared(const QByteArray &bytes);

} // namespace morvane::report
