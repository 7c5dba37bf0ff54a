#pragma once

#include <QString>

#include <concepts>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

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
// The same for any exception; one that is no std::exception is reported as unknown.
void reportError(std::exception_ptr error);

// Runs fn with the arguments and reports what it throws (reportError): the UI boundary of one
// command. Gives fn's result, or a value-initialised one after a failure.
template <class F, class... Args>
requires std::invocable<F &, Args...> std::invoke_result_t<F &, Args...> runGuarded(F &&fn, Args &&...args)
{
    try {
        return std::invoke(fn, std::forward<Args>(args)...);
    } catch (...) {
        reportError(std::current_exception());
    }
    if constexpr (!std::is_void_v<std::invoke_result_t<F &, Args...>>)
        return {};
}

// fn as a slot that reports what it throws: connect(button, &QPushButton::clicked, this,
// morvane::guarded([this] { Save(); })). It takes as many of the signal's arguments as fn does.
template <class F> class Guarded
{
public:
    explicit Guarded(F fn) : m_fn(std::move(fn)) {}

    template <class... Args>
    requires std::invocable<F &, Args...> std::invoke_result_t<F &, Args...>
    operator()(Args &&...args) { return runGuarded(m_fn, std::forward<Args>(args)...); }

private:
    F m_fn;
};

template <class F> Guarded<std::decay_t<F>> guarded(F &&fn)
{
    return Guarded<std::decay_t<F>>(std::forward<F>(fn));
}

} // namespace morvane
