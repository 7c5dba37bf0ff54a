// A save is all or nothing: a program killed while it saves companies and contacts leaves every
// record it kept with its phone rows and its additional value.
#include "Connection.h"
#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// One saved record seen from both sides: the phones in its own columns and the rows kept for it
// elsewhere. Sets make the comparison independent of row order.
struct TSavedRecord
{
    QString name;
    QSet<QString> phones;    // the record's phone columns that are not empty
    QSet<QString> phoneRows; // its rows in the phone table
    int infoRows = 0;        // its rows in the info table
};

// Reads the records written by the save loop, told by their 'Saved ' prefix. Phone1 up to the
// given number of columns follow id and Name, so phone i is found at row[2 + i].
QList<TSavedRecord> savedRecords(morvane::db::Connection &db, const QString &table, int phoneColumns,
                                 const QString &phoneTable, const QString &key, const QString &infoTable)
{
    QStringList columns;
    for (int i = 1; i <= phoneColumns; ++i)
        columns << u"Phone"_s + QString::number(i);
    const auto records = db.query(u"SELECT id, Name, "_s + columns.join(u", "_s) + u" FROM "_s + table +
                                  u" WHERE Name LIKE 'Saved %' ORDER BY id"_s);
    QList<TSavedRecord> out;
    for (const auto &row : records.rows) {
        TSavedRecord record;
        record.name = row[1].toString();
        for (int i = 0; i < phoneColumns; ++i)
            if (!row[2 + i].toString().isEmpty())
                record.phones.insert(row[2 + i].toString());
        // Related rows are looked up by id and not by name: the loop counts from 1 in each run, so
        // names repeat between runs.
        const morvane::db::Params id{{u"id"_s, row[0]}};
        for (const auto &phone :
             db.query(u"SELECT Phone FROM "_s + phoneTable + u" WHERE "_s + key + u" = :id"_s, id).rows)
            record.phoneRows.insert(phone[0].toString());
        record.infoRows =
            db.scalar(u"SELECT COUNT(*) FROM "_s + infoTable + u" WHERE Subj_id = :id"_s, id).toInt();
        out << record;
    }
    return out;
}

} // namespace

TEST(SaveKill, KilledSavesLeaveNoRecordWithoutItsPhonesOrAdditionalValue)
{
    // Whatever an earlier run of the test left is removed, so the count at the end covers only
    // this one.
    const QString folder = morvane::test::scratchDir() + u"/savekill"_s;
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + u"/crm.db"_s;
    // The preparing run has to end well first; the later runs rely on the additional fields it
    // creates.
    ASSERT_EQ(QProcess::execute(QStringLiteral(MORVANE_SAVE_LOOP), {file, u"--prepare"_s}), 0);

    constexpr int kills = 50;
    // All rounds use the same file, so each check also covers the records left by earlier kills.
    for (int kill = 0; kill < kills; ++kill) {
        QProcess loop;
        loop.setProgram(QStringLiteral(MORVANE_SAVE_LOOP));
        loop.setArguments({file});
        loop.setProcessChannelMode(QProcess::SeparateChannels);
        loop.start();
        ASSERT_TRUE(loop.waitForStarted(10000));
        QByteArray said;
        // Output is gathered in slices of up to 100 ms, since "ready" may arrive in pieces. A
        // program that ends early fails the state check at once and does not use up the 30
        // seconds.
        for (QDeadlineTimer ready(30000); !said.contains("ready\n");) {
            ASSERT_FALSE(ready.hasExpired()) << loop.readAllStandardError().toStdString();
            ASSERT_EQ(loop.state(), QProcess::Running) << loop.readAllStandardError().toStdString();
            loop.waitForReadyRead(100);
            said += loop.readAllStandardOutput();
        }
        // Anywhere within its first twenty or so rounds of four saves.
        const int after = QRandomGenerator::global()->bounded(400);
        // Waits 0 to 399 ms but wakes early if the program ends. The lower bound of 1 ms keeps the
        // wait from shrinking to zero.
        for (QDeadlineTimer wait(after); !wait.hasExpired() && loop.state() == QProcess::Running;)
            loop.waitForFinished(std::max(1, int(wait.remainingTime())));
        // A program that ended by itself was not killed during its work, so the round would prove
        // nothing.
        ASSERT_EQ(loop.state(), QProcess::Running)
            << "the loop stopped by itself: " << loop.readAllStandardError().toStdString();
        loop.kill(); // SIGKILL
        ASSERT_TRUE(loop.waitForFinished(10000));
        EXPECT_EQ(loop.exitStatus(), QProcess::CrashExit);

        // Opened only after the process is gone. SQLite then discards the transaction the kill cut
        // short, and the checks see what was really kept.
        morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + file, {},
                                   morvane::db::Connection::MissingFile::Refuse);
        ASSERT_EQ(db.scalar(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        for (const TSavedRecord &company : savedRecords(db, u"xr_Company"_s, 3, u"xr_CompanyPhone"_s,
                                                        u"Company_id"_s, u"xr_CompanyInfo"_s)) {
            // A kill may fall between the add and the edit of a company, so either set of phones
            // is fine as long as columns and rows agree.
            EXPECT_EQ(company.phoneRows, company.phones)
                << company.name.toStdString() << ", killed at " << after;
            // Exactly one: none would be a save cut in two, and a second would mean that an edit
            // added a value without replacing the old one.
            EXPECT_EQ(company.infoRows, 1) << company.name.toStdString() << ", killed at " << after;
        }
        for (const TSavedRecord &contact : savedRecords(db, u"xr_Contact"_s, 4, u"xr_ContactPhone"_s,
                                                        u"Contact_id"_s, u"xr_ContactInfo"_s)) {
            EXPECT_EQ(contact.phoneRows, contact.phones)
                << contact.name.toStdString() << ", killed at " << after;
            EXPECT_EQ(contact.infoRows, 1) << contact.name.toStdString() << ", killed at " << after;
        }
        // Stops at the first bad round, so later runs do not write over the evidence.
        if (HasFailure())
            break;
    }
    if (HasFailure())
        return;
    // Each run saved something before it was killed, so the kills fell among the saves.
    morvane::db::Connection db(u"Provider=SQLite;Data Source="_s + file);
    // This is a total over the 50 runs: at least 51 companies must have been kept.
    EXPECT_GT(db.scalar(u"SELECT COUNT(*) FROM xr_Company WHERE Name LIKE 'Saved %'"_s).toInt(), kills);
}
