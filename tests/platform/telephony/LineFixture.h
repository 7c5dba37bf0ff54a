#pragma once

#include "SimulatedProvider.h"
#include "TapiLine.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace morvane::telephony::test {

using namespace Qt::StringLiterals;

// One open line on device 0 of a simulated exchange, with a manual clock. Events are recorded as
// "<call>:<event>", calls named A, B ... in the order they appear; Ring records its count.
class LineFixture : public ::testing::Test
{
protected:
    LineFixture()
        : provider({{u"Reception"_s, {u"101"_s}}, {u"Sales"_s, {u"102"_s}}}),
          clock(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))), session(&provider, &clock)
    {}

    void SetUp() override
    {
        line = std::make_unique<TTapiLine>(&session);
        line->setRegistered(true);
        line->setDeviceId(0);
        line->setActive(true);
        line->setEventHandler([this](LineEvent e, quint32 value) {
            if (e == LineEvent::Ring) {
                events << u"Ring %1"_s.arg(value);
                return;
            }
            events << name(value) + u':' + lineEventName(e);
        });
    }

    void TearDown() override { line.reset(); }

    QString name(quint32 handle)
    {
        auto it = names.find(handle);
        if (it == names.end())
            it = names.emplace(handle, QString(QChar(u'A' + int(names.size())))).first;
        return it->second;
    }

    // Runs the queued provider messages and hands back the events they raised.
    QStringList take()
    {
        QCoreApplication::sendPostedEvents();
        QStringList out = events;
        events.clear();
        return out;
    }

    std::shared_ptr<TTapiCall> ringIn(const QString &from)
    {
        QString error;
        const quint32 handle = provider.ring(0, from, &error);
        EXPECT_NE(handle, 0u) << error.toStdString();
        take();
        return line->call(handle);
    }

    std::shared_ptr<TTapiCall> connectedIncoming()
    {
        auto call = ringIn(u"5550001"_s);
        call->answer();
        take();
        return call;
    }

    SimulatedProvider provider;
    ManualClock clock;
    TelephonySession session;
    std::unique_ptr<TTapiLine> line;
    QStringList events;
    std::map<quint32, QString> names;
};

} // namespace morvane::telephony::test
