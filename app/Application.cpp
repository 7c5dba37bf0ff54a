#include "Application.h"

#include "DbError.h"
#include "LocalizedDialogs.h"

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const morvane::db::Abort &) {
    } catch (const std::exception &e) {
        qCritical("Unhandled error: %s", e.what());
        MessageDlgEx(QString::fromUtf8(e.what()), mtError, {mbOK}, 0, mbOK);
    }
    return false;
}
