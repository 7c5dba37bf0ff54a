/*
 * Tests TfmPhones, the tab with the phone numbers of a contact or a company: adding through the
 * dialog, enabling the commands and dialling. SetUp stores one contact (20) and one company (30)
 * with a phone each and registers a dialer double that records calls. Tests choose the record with
 * ShowPhones() and then check the buttons, the phone tables, the recorded calls and the warnings
 * in boxes.
 */
#include "PhonesFrame.h"

#include "CallCenterDm.h"
#include "DBEditors.h"
#include "DataModuleTestSupport.h"
#include "DialogSteps.h"
#include "PhonesFrameEdit.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Records a call as call id, subject kind, subject id, number and task id, as in "0 2 20 74951
// -1". Setting connected to false plays a lost connection.
struct DialerDouble : IPhoneDialer
{
    bool connected = true;
    QStringList calls;
    bool IsConnected() override { return connected; }
    void OpenDialFrame(int callId, int subjectKind, qint64 subjectId, const QString &number,
                       qint64 taskId) override
    {
        calls << u"%1 %2 %3 %4 %5"_s.arg(callId).arg(subjectKind).arg(subjectId).arg(number).arg(taskId);
    }
};

} // namespace

class PhonesFrameTest : public morvane::test::DataModuleDatabaseTest
{
protected:
    void SetUp() override
    {
        DataModuleDatabaseTest::SetUp();
        // The replace makes the company insert name Company_id before the script runs. Its search
        // text goes on into ('ext, so the contact insert, whose phone starts with +7, keeps
        // Contact_id.
        db().execScript(uR"(
INSERT INTO xr_PhoneType (id, Name) VALUES (1, 'Mobile'), (2, 'Office');
INSERT INTO xr_Contact (id, Name) VALUES (20, 'Petrov');
INSERT INTO xr_Company (id, Name) VALUES (30, 'Acme');
INSERT INTO xr_ContactPhone (Phone, PhoneType_id, OptimizedPhone, Contact_id) VALUES ('+7 (495) 1', 1, '74951', 20);
INSERT INTO xr_CompanyPhone (Phone, PhoneType_id, OptimizedPhone, Contact_id) VALUES ('ext. office', 2, '', 30);
)"_s.replace(u"OptimizedPhone, Contact_id) VALUES ('ext"_s, u"OptimizedPhone, Company_id) VALUES ('ext"_s));
        callCenter = std::make_unique<TdmCallCenter>(connection, modify);
        tab = std::make_unique<TfmPhones>(db(), modify, *callCenter);
        SetPhoneDialer(&dialer);
    }
    void TearDown() override
    {
        // The dialer is a member of the fixture, so it is unregistered before the fixture goes
        // away.
        SetPhoneDialer(nullptr);
        tab.reset();
        DataModuleDatabaseTest::TearDown();
    }
    QStringList stored(const QString &table)
    {
        QStringList rows;
        for (const auto &row :
             db().query(u"SELECT Phone, PhoneType_id, OptimizedPhone FROM "_s + table + u" ORDER BY id"_s)
                 .rows)
            rows << row[0].toString() + u'|' + row[1].toString() + u'|' + row[2].toString();
        return rows;
    }

    // Declared before the tab, which holds on to it, so it is also destroyed after the tab.
    std::unique_ptr<TdmCallCenter> callCenter;
    std::unique_ptr<TfmPhones> tab;
    DialerDouble dialer;
};

TEST_F(PhonesFrameTest, ADialogEntryIsStoredWithItsDigits)
{
    tab->ShowPhones(0, 20, true, false);
    // Has to be set up before the click, which returns once the dialog is closed. The steps emit
    // textEdited and activated by hand, because Qt sends these for user input and not for
    // setText() or setCurrentIndex().
    onEachShow<TfrmPhonesEdit>(tab->PhoneDialog(),
                               {// No digits: refused with a warning and the dialog stays.
                                [](TfrmPhonesEdit &d) {
                                    d.edtPhone->setText(u"ext."_s);
                                    emit d.edtPhone->textEdited(d.edtPhone->text());
                                    return 1;
                                },
                                [](TfrmPhonesEdit &d) {
                                    d.edtPhone->setText(u"12-34 (56)"_s);
                                    emit d.edtPhone->textEdited(d.edtPhone->text());
                                    d.edtPhoneType->setCurrentIndex(d.edtPhoneType->findText(u"Office"_s));
                                    emit d.edtPhoneType->activated(d.edtPhoneType->currentIndex());
                                    return 1;
                                }});
    tab->btnAdd->click();
    EXPECT_EQ(boxes, QStringList{u"You must specify phone number."_s});
    // The number is kept as typed and its digits are stored beside it: "12-34 (56)" gives 123456.
    // The refused first entry left no row.
    EXPECT_EQ(stored(u"xr_ContactPhone"_s), (QStringList{u"+7 (495) 1|1|74951"_s, u"12-34 (56)|2|123456"_s}));
    EXPECT_EQ(tab->List()->field(u"PhoneTypeName"_s).asString(), u"Office"_s);
}

TEST_F(PhonesFrameTest, CommandsNeedARecordAndTheWriteRight)
{
    // The commands need both a record and the write right; a subject of 0 or -1 counts as no
    // record, even with the right.
    const struct
    {
        qint64 subject;
        bool canWrite;
        bool add, others;
    } cases[] = {
        {20, true, true, true}, {20, false, false, false}, {0, true, false, false}, {-1, true, false, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.subject << c.canWrite);
        tab->ShowPhones(0, c.subject, c.canWrite, false);
        EXPECT_EQ(tab->btnAdd->isEnabled(), c.add);
        EXPECT_EQ(tab->btnCopy->isEnabled(), c.others);
        EXPECT_EQ(tab->btnEdit->isEnabled(), c.others);
        EXPECT_EQ(tab->btnDelete->isEnabled(), c.others);
    }
}

TEST_F(PhonesFrameTest, DialPassesTheKindOfTheRecordAndTheNumber)
{
    // isVisible() is true for a child only while its parents are shown, so the checks on btnDial
    // need the tab on screen.
    tab->show();
    // The second number of the call is the kind passed on: 3 for a company, 1 for a contact shown
    // as a worker and 2 for another contact. Stored digits are dialled when there are any, so '+7
    // (495) 1' goes out as 74951.
    const struct
    {
        int kind;
        qint64 subject;
        bool worker;
        const char *call;
    } cases[] = {
        {1, 30, false, "0 3 30 ext. office -1"}, // no digits: the number as typed
        {0, 20, true, "0 1 20 74951 -1"},
        {0, 20, false, "0 2 20 74951 -1"},
    };
    for (const auto &c : cases) {
        dialer.calls.clear();
        tab->ShowPhones(c.kind, c.subject, true, c.worker);
        EXPECT_TRUE(tab->btnDial->isVisible());
        tab->btnDial->click();
        EXPECT_EQ(dialer.calls, QStringList{QString::fromLatin1(c.call)});
    }
    // Disconnected: the button hides and a dial reports the lost connection.
    dialer.connected = false;
    dialer.calls.clear();
    tab->ShowPhones(0, 20, true, false);
    EXPECT_FALSE(tab->btnDial->isVisible());
    // Called directly, since the button is hidden by now. Dial() has to check the connection
    // itself, as it can be lost after the button was shown.
    tab->Dial();
    EXPECT_TRUE(dialer.calls.isEmpty());
    EXPECT_EQ(boxes, QStringList{u"The connection to the Call Centre server is lost."_s});
    // No phones: no dial.
    dialer.connected = true;
    // The dialer is connected again, so the missing phone alone is what hides the button.
    db().exec(u"DELETE FROM xr_ContactPhone"_s);
    tab->ShowPhones(0, 20, true, false);
    EXPECT_FALSE(tab->btnDial->isVisible());
}
