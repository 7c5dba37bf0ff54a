/*
 * Turns exceptions into text, logs them and hands them to the one reporter the program has set;
 * without a reporter they are only logged.
 */
#include "Error.h"

#include <QLoggingCategory>

namespace morvane {

namespace {

Q_LOGGING_CATEGORY(lcError, "morvane.error")

ErrorReporter &reporter()
{
    // Built on first use, so a reporter can be set even during static initialisation.
    static ErrorReporter r;
    return r;
}

} // namespace

QString errorText(const std::exception &error)
{
    if (const auto *e = dynamic_cast<const Error *>(&error))
        return e->message();
    return QString::fromUtf8(error.what());
}

void setErrorReporter(ErrorReporter r)
{
    reporter() = std::move(r);
}

void reportError(const std::exception &error)
{
    if (dynamic_cast<const Abort *>(&error))
        return;
    const QString text = errorText(error);
    qCWarning(lcError).noquote() << text;
    if (reporter())
        reporter()(text);
}

void reportError(std::exception_ptr error)
{
    if (!error)
        return;
    // Rethrowing is the way to learn the type held by an exception_ptr.
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception &e) {
        reportError(e);
    } catch (...) {
        reportError(Error("An unknown error occurred"));
    }
}

} // namespace morvane
