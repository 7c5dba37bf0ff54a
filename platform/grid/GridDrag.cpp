#include "GridDrag.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

namespace morvane::grid {

QMimeData *keysMimeData(const QString &format, const QVariantList &keys)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << keys;
    auto *data = new QMimeData;
    data->setData(format, bytes);
    return data;
}

QVariantList keysFromMimeData(const QMimeData &data, const QString &format)
{
    if (!data.hasFormat(format))
        return {};
    const QByteArray bytes = data.data(format);
    QDataStream in(bytes);
    QVariantList keys;
    in >> keys;
    return in.status() == QDataStream::Ok ? keys : QVariantList();
}

} // namespace morvane::grid
