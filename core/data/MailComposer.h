#pragma once

// The sections' one way to send mail. The e-mail module registers the composer at start; while
// none is registered mail is off: callers send nothing and say so where they would have sent.

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace morvane::core {

// Values of the template macros, "#TONAME#" and the like, in the order the caller gives them.
using MacroValues = std::vector<std::pair<QString, QString>>;

class MailComposer
{
public:
    virtual ~MailComposer() = default;

    // True when the user has a default mail account; otherwise shows its own warning, false.
    virtual bool CheckDefaultAccount() = 0;
    // A message to the ";"-separated recipients: the new message's id, -1 when nothing was stored.
    virtual qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                                  const QString &plainText, const MacroValues &macros,
                                  const QStringList &attachments, bool edit, bool modal) = 0;
    // The same from a stored template; an empty subject takes the template's.
    virtual qint64 ComposeTemplateMessage(const QString &recipients, const QString &subject,
                                          qint64 templateId, const MacroValues &macros,
                                          const QStringList &attachments, bool edit, bool modal) = 0;
};

// The registered composer (not owned), null while mail is off.
MailComposer *CurrentMailComposer();
// Registers composer (null: none); returns the previous one.
MailComposer *SetMailComposer(MailComposer *composer);

} // namespace morvane::core
