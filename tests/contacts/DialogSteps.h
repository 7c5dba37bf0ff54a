#pragma once

// Drives a modal dialog from a test: each time the dialog shows, the next step runs and then OK
// (step returns 1) or Cancel (0) closes it; with no step left the dialog is cancelled. When OK is
// refused and the dialog stays, the next step runs on it.

#include "EditTemplate.h"
#include "WebButton.h"

#include <QTimer>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

template <class Dialog> void onEachShow(Dialog *dialog, std::vector<std::function<int(Dialog &)>> steps)
{
    auto next = std::make_shared<std::size_t>(0);
    auto shared = std::make_shared<std::vector<std::function<int(Dialog &)>>>(std::move(steps));
    auto *poll = new QTimer(dialog);
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, dialog, [dialog, next, shared, poll] {
        if (!dialog->isVisible() || !dialog->property("stepped").isNull())
            return;
        if (*next >= shared->size()) {
            poll->stop();
            poll->deleteLater();
            dialog->reject();
            return;
        }
        dialog->setProperty("stepped", true);
        const int result = (*shared)[(*next)++](*dialog);
        QTimer::singleShot(0, dialog, [dialog, result] {
            // The step stays marked while OK works: OK may serve events itself, and the poll must
            // not take the next step into this one.
            if (dialog->isVisible()) {
                if (result == 1)
                    dialog->btnOK->click();
                else
                    dialog->reject();
            }
            dialog->setProperty("stepped", QVariant());
        });
    });
    poll->start();
}
