/*
 * Turns a control's mail fields into an xdg-email command line, runs it as a child process and
 * reports the outcome as a signal. Sendmail has arguments() check and build the list, then hands
 * it to the launcher, which is startProcess unless another was set. The launcher's callback emits
 * OnSuccess or OnMapiError. The error text is stored before OnMapiError goes out, so a slot can
 * read ErrorText() at once.
 */
#include "MapiControl.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

// The process object has no parent and deletes itself after reporting, so destroying the control
// does not end a running process.
void startProcess(const QString &program, const QStringList &arguments, std::function<void(int)> finished)
{
    auto *process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(process, &QProcess::finished, process,
                     [process, finished](int code, QProcess::ExitStatus status) {
                         // A crashed process has no usable exit code; 4 makes Sendmail report a
                         // failure.
                         finished(status == QProcess::NormalExit ? code : 4);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finished](QProcess::ProcessError error) {
                         // A crash also raises finished, so reporting it here too would call back
                         // twice. Only a failed start comes without finished.
                         if (error == QProcess::FailedToStart) {
                             finished(-1);
                             process->deleteLater();
                         }
                     });
    process->start(program, arguments);
}

} // namespace

TMapiControl::TMapiControl(QObject *owner) : QObject(owner), m_launcher(startProcess) {}

TMapiControl *CreateMapiControl(QObject *owner)
{
    auto *control = new TMapiControl(owner);
    control->ShowDialog = true;
    return control;
}

QString TMapiControl::noMailProgramText()
{
    return u"Не найдена почтовая программа, которой можно передать письмо."_s;
}

// The list starts with --utf8, so an accepted message never gives an empty one; Sendmail relies on
// that to recognise a refusal.
QStringList TMapiControl::arguments(QString *error) const
{
    QStringList args{u"--utf8"_s};
    for (const QStringList *list : {&Recipients, &CopyTo, &BlindCopyTo}) {
        for (const QString &address : *list) {
            // Trimmed for the test only, so " -x" is refused as well; accepted addresses are
            // passed on unchanged.
            if (address.trimmed().startsWith(u'-')) {
                if (error)
                    *error = u"Недопустимый адрес: "_s + address;
                return {};
            }
        }
    }
    for (const QString &address : CopyTo)
        args << u"--cc"_s << address;
    for (const QString &address : BlindCopyTo)
        args << u"--bcc"_s << address;
    if (!Subject.isEmpty())
        args << u"--subject"_s << Subject;
    if (!Body.isEmpty())
        args << u"--body"_s << Body;
    // An absolute path starts with a slash, so a file named -x cannot be read as an option.
    for (const QString &path : AttachedFiles)
        args << u"--attach"_s << QFileInfo(path).absoluteFilePath();
    args << Recipients;
    return args;
}

void TMapiControl::Sendmail()
{
    DisplayFileName.clear();
    for (const QString &path : AttachedFiles)
        DisplayFileName << QFileInfo(path).fileName();
    QString error;
    const QStringList args = arguments(&error);
    if (args.isEmpty()) {
        m_errorText = error;
        emit OnMapiError(-1);
        return;
    }
    // The answer may come after the control has been destroyed; the guarded pointer is null then
    // and the result is dropped.
    QPointer<TMapiControl> self(this);
    m_launcher(program(), args, [self](int exitCode) {
        if (!self)
            return;
        // xdg-email: 0 done, 3 no mail program or tool found; -1: xdg-email itself is missing.
        if (exitCode == 0) {
            emit self->OnSuccess();
            return;
        }
        self->m_errorText = exitCode == -1 || exitCode == 3
                                ? noMailProgramText()
                                : u"Почтовая программа не приняла письмо (код %1)."_s.arg(exitCode);
        emit self->OnMapiError(exitCode);
    });
}
