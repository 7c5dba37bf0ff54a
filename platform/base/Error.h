#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace morvane {

// A refusal or failure meant for the user: every error the suite raises for the user derives
// from it, and the UI boundary shows message() (what() holds the same text in UTF-8).
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    // UTF-8 text, as the lower libraries build their messages.
    explicit Error(const std::string &message) : Error(QString::fromStdString(message)) {}
    explicit Error(const char *message) : Error(QString::fromUtf8(message)) {}
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};

// An operation the user cancelled: it is neither logged nor shown.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "Operation aborted"; }
};

// The text shown for a failure: message() of an Error, else what().
QString errorText(const std::exception &error);

// Where failures caught at the UI boundary go: the program shows them in its message box.
using ErrorReporter = std::function<void(const QString &text)>;
void setErrorReporter(ErrorReporter reporter);

// Logs a failure and shows it through the reporter; an aborted operation (Abort) was
// cancelled silently and is neither logged nor shown.
void reportError(const std::exception &error);

} // namespace morvane
