/*
 * Tests an options dialog from its widgets down to the registry values it reads and writes, along
 * with the mail timers, the process-wide settings hooks and the temporary folder that depend on
 * it. A shared fixture gives each dialog test an emptied options branch, its own temporary
 * directory, a recorder that answers message boxes and a small phone type table. The dialog tests
 * build a form, load its settings, optionally edit widgets or press a button, and then compare the
 * result. Several of them flatten the form into a list of strings, so one comparison covers
 * defaults, saving and cancelling. The last test skips the fixture and drives the mail options
 * directly.
 */
#include "OptionsForm.h"
#include "Connection.h"
#include "DataSet.h"
#include "LocalizedDialogs.h"
#include "MailOptions.h"
#include "RegistryRoutines.h"
#include "ServicePageControlRoutines.h"
#include "ServiceRoutines.h"
#include "ServiceRoutinesRowColors.h"
#include "ServiceRoutinesTimeView.h"
#include "TestSupport.h"
#include "TreeDictionaryTemplate.h"
#include "WebButton.h"
#include "WebPageControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvane;
using namespace Qt::StringLiterals;

namespace {

// Uses the effective user ID, not an environment variable, because the expected folder name ends
// in that account's login name.
QString userName()
{
    return QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
}

// googletest builds a new fixture object for each test, so only the static counter carries over
// from one test to the next.
struct Options : ::testing::Test
{
    void SetUp() override
    {
        // Runs before any form exists, so values stored by an earlier test under subkeys such as
        // Global or Task can't pass for defaults.
        ProgramRegistry().deleteKey(ProgramRegistryKey + u"\\Options"_s);
        // The counter gives every test a separate directory: tmp1, tmp2 and so on. A CRM_temp
        // folder or link left by one test is therefore not met by the next.
        temp = QDir(test::scratchDir()).filePath(u"tmp%1"_s.arg(++run));
        QDir().mkpath(temp);
        previousTemp = qgetenv("TMPDIR");
        // The expected default folder lies under this directory, so the variable must be set
        // before a form loads its settings.
        qputenv("TMPDIR", QFile::encodeName(temp));
        // Records the text and answers OK at once, so no test waits for a user. The lambda
        // captures this fixture, so TearDown has to put the previous answerer back before the
        // object goes away.
        previousAnswerer = controls::setMessageBoxAnswerer([this](const controls::MessageBoxRequest &r) {
            messages << r.text;
            return int(mrOk);
        });
        db = std::make_unique<db::Connection>(u"Provider=SQLite;Data Source="_s + temp + u"/types.db"_s);
        phoneTypes.setConnection(db.get());
        // The rows are constants in the query, so no table has to be created. The IDs 4 and 9
        // differ from the list positions, which exposes any mix-up between an ID and an index.
        phoneTypes.setSql(u"SELECT 4 AS id, 'Work' AS Name UNION ALL SELECT 9, 'Mobile'"_s);
        phoneTypes.open();
    }
    void TearDown() override
    {
        controls::setMessageBoxAnswerer(previousAnswerer);
        qputenv("TMPDIR", previousTemp);
    }

    // Changes something on every page.
    static void editAll(TfrmOptions &f)
    {
        // Each value set here differs from the one shown for an empty registry, so a control that
        // is not saved or not restored shows up when states are compared. Keep that true when
        // adding a control.
        f.cbGlobalAutoCalcSale->setChecked(true);
        f.edtTempPath->setText(u"/srv/crm-tmp/"_s);
        f.cbFileEdit->setChecked(false);
        f.cbHighLightDelayed->setChecked(true);
        f.dxExpandTree->setChecked(false);
        // Position 0 is the blank entry, 1 is Work and 2 is Mobile. The array counts from 0 but
        // DefaultPhoneType counts from 1, so this sets phone type 2, whose stored ID is 9.
        f.edtPhoneDesc[1]->setCurrentIndex(2); // Mobile
        f.cbAutoCheck->setChecked(true);
        f.edtCheckPeriod->setValue(30);
        // Zero is the edge case for the delay: the timer callback is expected to receive 1 for it,
        // not 0.
        f.edtReadedTime->setValue(0);
        f.cdNewMailTrayToolTip->setChecked(false);
        f.seHPDateRange->setValue(366);
        f.edtSaleDateBegin->setText(u"15.02.2024"_s);
        f.dxCheckCompanyEmail->setChecked(false);
        f.edtAlarmCheckInterval->setValue(3600);
        // The array is zero-based while the object names start at ch1: this ticks ch6, which is
        // off by default, and the next line clears ch1, which is on.
        f.ch[5]->setChecked(true);
        f.ch[0]->setChecked(false);
        f.edtStartTime->setTime(QTime(7, 30));
        f.dxCheckGotoRecord->setChecked(false);
    }

    // Flattens the form into name=value strings, so a failed comparison names the control. Check
    // boxes and spin boxes are found by type and follow the order of the object tree. Adding or
    // moving one in the form therefore changes the list expected for an empty registry.
    static QStringList state(const TfrmOptions &f)
    {
        QStringList s;
        for (const QCheckBox *box : f.findChildren<QCheckBox *>())
            s << box->objectName() + u'=' + (box->isChecked() ? u'1' : u'0');
        for (const QSpinBox *box : f.findChildren<QSpinBox *>())
            s << box->objectName() + u'=' + QString::number(box->value());
        // Listed by hand because a search by type would also return the internal editors that Qt
        // places inside spin boxes.
        for (const QLineEdit *edit : {f.edtTempPath, f.edtSaleDateBegin, f.edtSaleDateEnd, f.edtAlarmFileName,
                                      f.edtNewMailAlarmFileName})
            s << edit->objectName() + u'=' + edit->text();
        for (int i = 1; i <= 4; ++i)
            s << u"phone%1=%2"_s.arg(i).arg(f.DefaultPhoneType(i));
        // QTimeEdit does not derive from QSpinBox, so the search above misses both time fields.
        s << f.edtStartTime->time().toString() << f.edtEndTime->time().toString();
        return s;
    }

    QString temp;
    QByteArray previousTemp;
    controls::MessageBoxAnswerer previousAnswerer;
    QStringList messages;
    // Declared before the data set that uses it. Members are destroyed in reverse order, so the
    // data set goes first and never outlives its connection.
    std::unique_ptr<db::Connection> db;
    db::DataSet phoneTypes;
    static inline int run = 0;
};

} // namespace

TEST_F(Options, EmptyRegistryShowsEveryDefault)
{
    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.SetPhoneTypeList(&phoneTypes);
    f.LoadSettings();
    const int year = QDate::currentDate().year();
    const QString folder = temp + u"/CRM_temp-"_s + userName();
    // Must follow the order in which state() emits its entries: check boxes, spin boxes, line
    // edits, phone types, then times.
    const QStringList expected = {u"cbGlobalAutoCalcSale=0"_s,
                                  u"cbFileEdit=1"_s,
                                  u"cbHighLightDelayed=0"_s,
                                  u"cbFilter=0"_s,
                                  u"cbStartTaskTimer=1"_s,
                                  u"dxActivateAddInfo=0"_s,
                                  u"cbReportDialogSelectAll=1"_s,
                                  u"dxExpandTree=1"_s,
                                  u"cbUseInternalMailClient=1"_s,
                                  u"cbAutoCheck=0"_s,
                                  u"cbNewMailAlarm=0"_s,
                                  u"cdNewMailTrayToolTip=1"_s,
                                  u"dxDueSales=1"_s,
                                  u"dxDueTask=1"_s,
                                  u"dxCheckFIO=1"_s,
                                  u"dxCheckPhone=1"_s,
                                  u"dxCheckEmail=1"_s,
                                  u"dxCheckCompanyName=1"_s,
                                  u"dxCheckCompanyPhone=1"_s,
                                  u"dxCheckCompanyEmail=1"_s,
                                  u"ch1=1"_s,
                                  u"ch2=1"_s,
                                  u"ch3=1"_s,
                                  u"ch4=1"_s,
                                  u"ch5=1"_s,
                                  u"ch6=0"_s,
                                  u"ch7=0"_s,
                                  u"dxCheckTaskStatus=1"_s,
                                  u"dxCheckGotoRecord=1"_s,
                                  u"edtCheckPeriod=15"_s,
                                  u"edtReadedTime=5"_s,
                                  u"seHPDateRange=7"_s,
                                  u"edtAlarmCheckInterval=1"_s,
                                  u"edtTempPath="_s + folder + u'/',
                                  u"edtSaleDateBegin=01.01.%1"_s.arg(year),
                                  u"edtSaleDateEnd=31.12.%1"_s.arg(year),
                                  u"edtAlarmFileName="_s + ProgramFolder() + u"Reminder.wav"_s,
                                  u"edtNewMailAlarmFileName="_s + ProgramFolder() + u"Reminder.wav"_s,
                                  u"phone1=-1"_s,
                                  u"phone2=-1"_s,
                                  u"phone3=-1"_s,
                                  u"phone4=-1"_s,
                                  u"09:00:00"_s,
                                  u"18:00:00"_s};
    EXPECT_EQ(state(f), expected);
    // An ID of -1 means no choice, which the combo box shows as its blank entry.
    EXPECT_EQ(f.edtPhoneDesc[0]->currentText(), u""_s);
    // Both fields are disabled because the check boxes they depend on, cbAutoCheck and
    // cbNewMailAlarm, are off by default.
    EXPECT_FALSE(f.edtCheckPeriod->isEnabled());
    EXPECT_FALSE(f.edtNewMailAlarmFileName->isEnabled());
    EXPECT_TRUE(messages.isEmpty());

    // The struct keyword is required, since a function named stat hides the type name.
    struct stat st
    {
    };
    // lstat does not follow links, so a link to a directory would fail the directory check below.
    ASSERT_EQ(lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask drops the file type bits and leaves the permissions: full access for the owner,
    // none for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Options, EveryPageSurvivesOkAndARestart)
{
    // Declared outside the block so that it outlives the first form. That form and its mail
    // options are destroyed before the second pair is built, so the second can only get the values
    // from the registry.
    QStringList edited;
    {
        TMailOptions mail;
        QList<std::pair<int, int>> timers;
        mail.RestartTimers = [&](int check, int read) { timers << std::pair{check, read}; };
        TfrmOptions f(nullptr, &mail);
        f.SetPhoneTypeList(&phoneTypes);
        f.LoadSettings();
        f.show();
        editAll(f);
        edited = state(f);
        f.btnOK->click();
        EXPECT_FALSE(f.isVisible());
        // Comparing the whole list also proves that OK restarts the timers exactly once. The
        // period of 30 becomes 30 * 60000 = 1800000, and the delay of 0 becomes 1.
        EXPECT_EQ(timers, (QList<std::pair<int, int>>{{30 * 60000, 1}}));
    }
    TOpenRegistryKey global(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
    // The registry holds the ID from the phone type table, not the position in the combo box: -1
    // for the blank entry and 9 for Mobile at position 2.
    EXPECT_EQ(global->readInteger(u"DefaultPhoneType1"_s), -1);
    EXPECT_EQ(global->readInteger(u"DefaultPhoneType2"_s), 9);
    EXPECT_EQ(global->readString(u"TempPath"_s), u"/srv/crm-tmp/"_s);

    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.SetPhoneTypeList(&phoneTypes);
    f.LoadSettings();
    EXPECT_EQ(state(f), edited);
    EXPECT_EQ(f.edtPhoneDesc[1]->currentText(), u"Mobile"_s);
    EXPECT_EQ(f.edtPhoneDesc[0]->currentText(), u""_s);
    // No click happens on this form, so the enabled state must follow from the loaded value.
    EXPECT_TRUE(f.edtCheckPeriod->isEnabled());
}

TEST_F(Options, CancelRestoresEveryPage)
{
    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.SetPhoneTypeList(&phoneTypes);
    f.LoadSettings();
    const QStringList stored = state(f);
    f.show();
    editAll(f);
    // Without this check the test would also pass if the edits had changed nothing.
    ASSERT_NE(state(f), stored);
    f.btnCancel->click();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(state(f), stored);
    // The mail options object has to keep its loaded values too, not just the widgets.
    EXPECT_FALSE(mail.AutoCheck);
    EXPECT_EQ(mail.CheckInterval, 15);
}

TEST_F(Options, SeamsReadTheLoadedOptions)
{
    {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        key->writeBool(u"dxExpandTree"_s, false);
        key->writeBool(u"FileEdit"_s, true);
        key->writeBool(u"HighLightDelayed"_s, true);
        key->writeBool(u"dxActivateAddInfo"_s, true);
    }
    {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Task"_s);
        key->writeBool(u"ch1"_s, false);
        key->writeBool(u"ch7"_s, true);
        // Times are stored as fractions of a day: 8 / 24 is 08:00, and 17.5 / 24 is 17:30.
        key->writeDateTime(u"edtStartTime"_s, 8.0 / 24);
        key->writeDateTime(u"edtEndTime"_s, 17.5 / 24);
    }
    {
        // The block limits the life of the form, because the checks after it depend on the form
        // being destroyed.
        TMailOptions mail;
        TfrmOptions f(nullptr, &mail);
        f.LoadSettings();
        EXPECT_FALSE(TreeDictionarySettings().expandFirstLevel());
        EXPECT_TRUE(RowColorSettings().overdueHighlight());
        // The first call returns the hook and the second pair of parentheses invokes it.
        EXPECT_TRUE(ForceOpenAdditionalInfoOption()());
        // Days 1 and 7 carry the stored values, both the reverse of their defaults. Days 2, 5 and
        // 6 have no stored value and show that the defaults still fill the gaps.
        const std::pair<int, bool> days[] = {{1, false}, {2, true}, {5, true}, {6, false}, {7, true}};
        for (auto [day, work] : days)
            EXPECT_EQ(TimeViewSettings().workDay(day), work) << day;
        EXPECT_EQ(TimeViewSettings().startTime(), QTime(8, 0));
        EXPECT_EQ(TimeViewSettings().endTime(), QTime(17, 30));
    }
    // Without the dialog the seams have their own defaults again.
    EXPECT_TRUE(TreeDictionarySettings().expandFirstLevel());
    EXPECT_FALSE(ForceOpenAdditionalInfoOption()());
    EXPECT_TRUE(TimeViewSettings().workDay(1));
}

TEST_F(Options, ValuesOfAnotherTypeCountAsMissing)
{
    {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\Global"_s);
        key->writeString(u"dxExpandTree"_s, u"yes"_s);
        key->writeInteger(u"TempPath"_s, 5);
    }
    {
        TOpenRegistryKey key(ProgramRegistry(), ProgramRegistryKey + u"\\Options\\HomePage"_s);
        key->writeString(u"DateRange"_s, u"30"_s);
        // A well-formed date still does not count when it is stored as text; the form falls back
        // to 1 January of the current year.
        key->writeString(u"SaleDateBegin"_s, u"01.05.2020"_s);
    }
    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.LoadSettings();
    // The tick box ends up off here, although an empty registry shows it ticked. The date range,
    // sales date and folder below return to their usual defaults.
    EXPECT_FALSE(f.dxExpandTree->isChecked());
    EXPECT_EQ(f.seHPDateRange->value(), 7);
    EXPECT_EQ(f.SaleDateBegin(), QDate(QDate::currentDate().year(), 1, 1));
    EXPECT_EQ(f.edtTempPath->text(), temp + u"/CRM_temp-"_s + userName() + u'/');
}

TEST_F(Options, AnInvalidSalesDateBecomesToday)
{
    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.LoadSettings();
    const struct
    {
        QString typed;
        QDate expected;
        int messages;
    } cases[] = {
        {u"31.02.2024"_s, QDate::currentDate(), 1},
        {u"  .  .    "_s, QDate::currentDate(), 1},
        {u"29.02.2024"_s, QDate(2024, 2, 29), 0},
    };
    for (const auto &c : cases) {
        messages.clear();
        f.edtSaleDateEnd->setText(c.typed);
        // setText does not emit editingFinished, so the signal is sent by hand to trigger the date
        // check.
        emit f.edtSaleDateEnd->editingFinished();
        EXPECT_EQ(f.SaleDateEnd(), c.expected) << c.typed.toStdString();
        // Builds a list with the given number of copies, so a count of 0 expects no message.
        EXPECT_EQ(messages, QStringList(c.messages, u"msgDateIsNotValid"_s)) << c.typed.toStdString();
    }
}

TEST_F(Options, AnUnsafeDefaultTempFolderIsRefused)
{
    const QString folder = temp + u"/CRM_temp-"_s + userName();
    const QString elsewhere = temp + u"/elsewhere"_s;
    QDir().mkpath(elsewhere);
    ASSERT_TRUE(QFile::link(elsewhere, folder));

    QString error;
    // The problem is reported through the argument, and a usable folder is still returned: the
    // usual name followed by a hyphen and a suffix.
    const QString used = DefaultTempFolder(&error);
    EXPECT_EQ(error, u"msgTempFolderNotPrivate"_s);
    EXPECT_NE(used, folder + u'/');
    EXPECT_TRUE(used.startsWith(folder + u'-'));
    struct stat st
    {
    };
    // Removes the trailing slash, because with it lstat would follow a link instead of describing
    // the link itself.
    ASSERT_EQ(lstat(QFile::encodeName(used.chopped(1)).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder open to others is refused as well; the dialog says so.
    QFile::remove(folder);
    // Removing the link left its target in place and freed the name for a real directory. The
    // permissions set next are 0705, so others can read and enter it.
    QDir().mkdir(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                      QFile::ExeOther);
    TMailOptions mail;
    TfrmOptions f(nullptr, &mail);
    f.LoadSettings();
    // The direct call above showed no message box, so the single message comes from the form.
    EXPECT_EQ(messages, QStringList{u"msgTempFolderNotPrivate"_s});
    EXPECT_TRUE(f.edtTempPath->text().startsWith(folder + u'-'));

    // The fresh folders go with what was copied into them; the refused ones are left alone.
    const QString copy = MakeTempFileName({}, u"offer.odt"_s);
    EXPECT_TRUE(copy.startsWith(folder + u'-'));
    // Has to remove both replacement folders: the one from the direct call and the one the form
    // obtained.
    RemoveFallbackTempFolders();
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(used));
    EXPECT_FALSE(QFile::exists(f.edtTempPath->text()));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QFileInfo(elsewhere).isDir());
}

TEST(MailOptions, ApplyRestartsTheTimersFromTheRegistry)
{
    ProgramRegistry().deleteKey(MailOptionsKey);
    // Periods are multiplied by 60000 and delays by 1000, so 15 and 5 give 900000 and 5000. With
    // automatic checking off the first value is 0, while a delay of 0 or below becomes 1.
    const struct
    {
        bool autoCheck;
        int period, delay;
        std::pair<int, int> timers;
    } cases[] = {
        {true, 15, 5, {900000, 5000}},
        {false, 15, 5, {0, 5000}},
        {true, 2, 0, {120000, 1}},
        {true, 2, -3, {120000, 1}},
    };
    for (const auto &c : cases) {
        TMailOptions written;
        written.AutoCheck = c.autoCheck;
        written.CheckInterval = c.period;
        written.ReadedTime = c.delay;
        ASSERT_TRUE(written.SaveMailOptions());
        // A second object that never saw the values, so the timers below must come from what was
        // saved.
        TMailOptions read;
        // No case expects -1, so a callback that never runs fails the comparison.
        std::pair<int, int> timers{-1, -1};
        read.RestartTimers = [&](int check, int delay) { timers = {check, delay}; };
        EXPECT_TRUE(read.ApplyMailOptions());
        EXPECT_EQ(timers, c.timers) << c.period << ' ' << c.delay;
    }
}
