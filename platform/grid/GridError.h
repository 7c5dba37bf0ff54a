#pragma once

#include <QString>

#include <stdexcept>

namespace morvane::grid {

// A grid file (export, print) could not be written.
class GridError : public std::runtime_error
{
public:
    explicit GridError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

} // namespace morvane::grid
