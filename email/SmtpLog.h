#pragma once

// "SMTP.log" in the Logs folder beside the program: one line per entry, appended to by every send
// run. Readable by its owner only; no message text and no part of a login goes into it.

#include <QDateTime>
#include <QFile>
#include <QString>

class TSmtpLog
{
public:
    // Creates the folder and the file when missing; a log that cannot be opened writes nothing.
    explicit TSmtpLog(const QString &logsFolder);
    ~TSmtpLog();
    TSmtpLog(const TSmtpLog &) = delete;
    TSmtpLog &operator=(const TSmtpLog &) = delete;

    // Line breaks become blanks; a line of the login exchange is left out.
    void Write(const QString &line);
    void Start(const QDateTime &now);
    void Finish(const QDateTime &now);
    bool IsOpen() const { return m_file.isOpen(); }
    QString FileName() const { return m_file.fileName(); }

    // The time stamp of the START and FINISH lines.
    static QString Stamp(const QDateTime &now);

private:
    QFile m_file;
};
