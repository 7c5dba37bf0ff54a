#pragma once

// The program's mail composer: the sections' mail goes through the e-mail data module, which picks
// a contact among several for an address in the contacts dictionary, opens drafts in the message
// window, sends the queue silently and hands mail to the desktop's mail program.

#include "MailComposer.h"

class TdmEmail;
class QWidget;

class TMailComposerWiring final : public morvane::core::MailComposer
{
public:
    // Registers itself as the composer; owner parents the desktop hand-offs and their warnings.
    TMailComposerWiring(TdmEmail &email, QWidget *owner);
    ~TMailComposerWiring() override;
    TMailComposerWiring(const TMailComposerWiring &) = delete;
    TMailComposerWiring &operator=(const TMailComposerWiring &) = delete;

    bool CheckDefaultAccount() override;
    qint64 ComposeMessage(const QString &recipients, const QString &subject, const QString &htmlText,
                          const QString &plainText, const morvane::core::MacroValues &macros,
                          const QStringList &attachments, bool edit, bool modal) override;
    qint64 ComposeTemplateMessage(const QString &recipients, const QString &subject, qint64 templateId,
                                  const morvane::core::MacroValues &macros, const QStringList &attachments,
                                  bool edit, bool modal) override;

private:
    TdmEmail &m_email;
    morvane::core::MailComposer *m_previous;
};
