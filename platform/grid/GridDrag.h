#pragma once

#include <QString>
#include <QVariantList>

class QMimeData;

namespace morvane::grid {

// What a drag between grids carries: the key values of the dragged rows. Rows of a data grid
// and a node of a tree list travel under different formats, so a tree tells a node move
// from rows dropped onto it.
inline const QString kGridRowsMimeType = QStringLiteral("application/x-morvane-grid-rows");
inline const QString kTreeNodeMimeType = QStringLiteral("application/x-morvane-tree-node");

QMimeData *keysMimeData(const QString &format, const QVariantList &keys);
QVariantList keysFromMimeData(const QMimeData &data, const QString &format);

} // namespace morvane::grid
