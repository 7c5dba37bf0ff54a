/*
 * Reserves a free numbered file name by creating the file, and tells text-changing keys from the
 * rest.
 */
#include "ClientRoutines.h"

#include "TeleveerRoutines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QString MakeUniqueFileName(const QString &folder, const QString &fileName)
{
    if (!QDir().mkpath(folder))
        throw CallCenterError(u"Cannot create the folder %1."_s.arg(folder));
    const QFileInfo name(fileName);
    // Only the last extension is split off: "a.tar.gz" first gives "a.tar[1].gz".
    const QString base = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : u"."_s + name.suffix();
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString path = dir.filePath(u"%1[%2]%3"_s.arg(base).arg(n).arg(suffix));
        if (QFileInfo::exists(path))
            continue;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        // NewOnly also fails when another caller took the path after the check above. The file
        // then exists and the next number is tried; without a file the failure is real and would
        // repeat forever.
        if (!QFileInfo::exists(path))
            throw CallCenterError(u"Cannot create the file %1: %2"_s.arg(path, file.errorString()));
    }
}

bool IsEditKey(quint16 key)
{
    switch (key) {
    case 8:
    case 12:
    case 27:
    case 32:
    case 46:
        return true;
    default:
        return (key >= 48 && key <= 57) || (key >= 65 && key <= 90) || (key >= 96 && key <= 105);
    }
}
