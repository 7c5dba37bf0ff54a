#pragma once

#include <QPixmap>
#include <QString>

// The icon of a file's type, looked up by its name without opening the file; 16 or 32 pixels.
QPixmap GetFileIcon(const QString &fileName, bool small);
