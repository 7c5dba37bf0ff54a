/*
 * Picks the icon from the file name alone, trying the theme's icon for the type, then its generic
 * icon, then the style's plain file icon.
 */
#include "FileIcons.h"

#include <QApplication>
#include <QIcon>
#include <QMimeDatabase>
#include <QStyle>

QPixmap GetFileIcon(const QString &fileName, bool small)
{
    const int size = small ? 16 : 32;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(size, size);
}
