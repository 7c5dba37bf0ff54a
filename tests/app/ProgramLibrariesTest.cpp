// What the program loads before its first window: the web engine, the PostgreSQL client (with
// Kerberos, LDAP and TLS behind it), the ORB with the call-centre binding and Qt Charts come only
// with the page, the connection, the call-centre client or the chart that needs them.
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(ProgramLibraries, TheProgramLinksNeitherTheWebEngineNorThePostgreSQLClientNorTheOrbNorTheCharts)
{
    QProcess ldd;
    ldd.start(u"ldd"_s, {QStringLiteral(MORVANE_BIN_DIR "/MorvaneCRM")});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    ASSERT_EQ(ldd.exitCode(), 0) << ldd.readAllStandardError().toStdString();
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains(u"libQt6Widgets"_s)) << libraries.toStdString();
    for (const QString &name :
         {u"libQt6WebEngine"_s, u"libQt6Quick"_s, u"libpq."_s, u"libkrb5"_s, u"libgssapi"_s, u"libldap"_s,
          u"libgnutls"_s, u"libQt6Network"_s, u"libcrypto"_s, u"libomniORB4"_s, u"libomniDynamic4"_s,
          u"libomnithread"_s, u"libTeleveer"_s, u"libQt6Charts"_s, u"libgif"_s, u"libqt6keychain"_s})
        EXPECT_FALSE(libraries.contains(name)) << name.toStdString();
}
