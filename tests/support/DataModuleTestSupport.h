#pragma once

// For the tests of data modules outside the core (link morvane_core): a fresh database with every
// linked schema, the writer on it, English texts and message boxes recorded instead of shown.

#include "ConnectionDataModule.h"
#include "DataSet.h"
#include "DbError.h"
#include "DialogQuestions.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ModalResult.h"
#include "ModifyDataModule.h"
#include "ServiceRoutines.h"
#include "TestSupport.h"
#include "Translator.h"

#include <QDir>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

namespace morvane::test {

class DataModuleDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        folder = scratchDir() + u'/' + QString::fromLatin1(info->test_suite_name()) + u'_' +
                 QString::fromLatin1(info->name()).replace(u'/', u'_');
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        auto &translator = morvane::i18n::translator();
        translator.load(binDir() + QStringLiteral("/MorvaneCRM.mld"));
        translator.setLanguage(morvane::i18n::Language::English);
        previousAnswerer = morvane::controls::setMessageBoxAnswerer([this](const auto &request) {
            boxes.push_back(request.text);
            return int(mrOk);
        });
        connection.ShowErrorBox = [this](const QString &text) { boxes.push_back(text); };
        // The version check at connection compares with the program's version.
        BuildVersionCaption(QStringLiteral("for"));
        connection.Open(QStringLiteral("Provider=SQLite;Data Source=") + folder + QStringLiteral("/crm.db"));
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join(u'\n').toStdString();
        modify.LogFolder = folder + QStringLiteral("/Logs");
        CurrentUserId = 1;
        CurrentUserIsAdmin = false;
    }
    void TearDown() override
    {
        morvane::controls::setMessageBoxAnswerer(previousAnswerer);
        CurrentUserId = 0;
    }

    morvane::db::Connection &db() { return connection.ADOConnection(); }
    qint64 count(const QString &sql) { return db().scalar(sql).toLongLong(); }

    using Values = std::vector<std::pair<QString, QVariant>>;
    // Posts a new row through the list's writer and deletes it again; then checks that a delete
    // the database refuses shows failureText and keeps the row.
    void checkListWriter(const std::function<void(morvane::db::DataSet &)> &open, morvane::db::DataSet &list,
                         const QString &table, const Values &values, const QString &failureText)
    {
        SCOPED_TRACE(table.toStdString());
        open(list);
        const QString rows = QStringLiteral("SELECT COUNT(*) FROM ") + table;
        const qint64 before = count(rows);
        const auto append = [&] {
            list.append();
            for (const auto &[name, value] : values)
                list.field(name).setValue(value);
            list.post();
        };
        append();
        EXPECT_EQ(count(rows), before + 1);
        open(list);
        ASSERT_TRUE(list.locate(QStringLiteral("Name"), values.front().second));
        for (const auto &[name, value] : values)
            EXPECT_EQ(list.field(name).value(), value) << name.toStdString();
        list.remove();
        EXPECT_EQ(count(rows), before);

        append();
        boxes.clear();
        db().exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" RENAME TO gone"));
        EXPECT_THROW(list.remove(), morvane::db::Abort);
        db().exec(QStringLiteral("ALTER TABLE gone RENAME TO ") + table);
        EXPECT_EQ(boxes, QStringList{failureText});
        EXPECT_EQ(list.recordCount(), int(before) + 1);
    }

    QString folder;
    TDialogAnswerer answerer; // the data modules ask through the dialogs, as in the program
    TdmConnection connection;
    TdmModify modify{connection};
    QStringList boxes;
    morvane::controls::MessageBoxAnswerer previousAnswerer;
};

} // namespace morvane::test
