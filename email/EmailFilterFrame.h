#pragma once

// The e-mail filter: the sender, subject, account, recipient and date of a message, each written
// as one condition on xr_mailmessage.

#include "FilterFrameTemplate.h"

class TfmEmailFilter : public TfmFilterTemplate
{
    Q_OBJECT
public:
    explicit TfmEmailFilter(QWidget *owner, morvane::db::Connection *connection = nullptr);

    static inline const QString ReceiverAddressKey = QStringLiteral("[].[#receiveraddress#]");

    void ApplyFilterTemplates() override;
};
