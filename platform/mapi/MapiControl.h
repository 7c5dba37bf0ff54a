#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Hands one message to the user's mail program, which opens its compose window filled in, so
// the user completes and sends it there. The message goes through xdg-email, started without
// a shell with every part as an argument of its own. xdg-email has no sender option, so FromName
// and FromAdress go nowhere, and it always shows the compose window.
class TMapiControl : public QObject
{
    Q_OBJECT
public:
    // Starts `program` with `arguments` and reports its exit code, or -1 when it could not be
    // started at all.
    using Launcher = std::function<void(const QString &program, const QStringList &arguments,
                                        std::function<void(int exitCode)> finished)>;

    explicit TMapiControl(QObject *owner = nullptr);

    QString Subject;
    QString Body;
    QString FromName;
    QString FromAdress;
    QStringList Recipients;
    QStringList CopyTo;
    QStringList BlindCopyTo;
    QStringList AttachedFiles;
    QStringList DisplayFileName; // the attachments' file names, refilled on every send
    // The mail program always shows its compose window; a silent send is not offered.
    bool ShowDialog = false;

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }

    // The program and arguments Sendmail starts; empty arguments, with `error` set, when an
    // address could be taken for an option.
    static QString program() { return QStringLiteral("xdg-email"); }
    QStringList arguments(QString *error = nullptr) const;

    void Sendmail();

    // The text of the error reported when no mail program could be reached.
    static QString noMailProgramText();
    // The notes program's text for the last error.
    QString ErrorText() const { return m_errorText; }

signals:
    void OnSuccess();
    // Never sent: xdg-email does not tell a cancelled compose window from a sent one.
    void OnUserAbort();
    // The exit status of xdg-email; -1 when it was not started (missing, or an address refused).
    void OnMapiError(int code);

private:
    Launcher m_launcher;
    QString m_errorText;
};

// A mail control owned by owner with the mail program's compose window on.
TMapiControl *CreateMapiControl(QObject *owner);
