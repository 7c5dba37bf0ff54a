#include "SmtpLog.h"

#include <QDir>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

TSmtpLog::TSmtpLog(const QString &logsFolder)
{
    QDir().mkpath(logsFolder);
    m_file.setFileName(QDir(logsFolder).filePath(u"SMTP.log"_s));
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, ownerOnly))
        return;
    // A file an older run left open to others is closed to them.
    m_file.setPermissions(ownerOnly);
}

TSmtpLog::~TSmtpLog() = default;

void TSmtpLog::Write(const QString &line)
{
    if (!m_file.isOpen())
        return;
    QString text = line;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    // Whatever the conversation sends, the login exchange stays out of the file.
    static const QRegularExpression login(u"^\\W*(C:|S:|>+|<+)?\\s*AUTH\\b"_s,
                                          QRegularExpression::CaseInsensitiveOption);
    if (login.match(text).hasMatch())
        return;
    m_file.write(text.toUtf8() + '\n');
    m_file.flush();
}

QString TSmtpLog::Stamp(const QDateTime &now)
{
    return now.toString(u"dd.MM.yyyy HH:mm:ss"_s);
}

void TSmtpLog::Start(const QDateTime &now)
{
    Write(u"SMTP START [%1]"_s.arg(Stamp(now)));
}

void TSmtpLog::Finish(const QDateTime &now)
{
    Write(u"SMTP FINISH [%1]"_s.arg(Stamp(now)));
}
