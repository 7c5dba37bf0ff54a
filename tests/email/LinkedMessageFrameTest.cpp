// The linked-messages tab on a store: what the user may read of the linked messages, whoever owns
// them; the menu; a message opened read-only in the real viewer.
#include "LinkedMessageFrame.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "EmailContentFrame.h"
#include "HtmlEditor.h"
#include "MailViewerFixture.h"
#include "MailWindowFactory.h"
#include "MailWindowRoutines.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QTreeView>

using namespace Qt::StringLiterals;

namespace {

// The least a message window needs for a viewer to be placed in it: state, a panel and the viewer
// slot. The recipient, priority and showing calls do nothing, so no window appears during the
// tests.
class ReadingWindow : public QWidget, public IMessageEditorWindow
{
public:
    TMessageEditorState &State() override { return state; }
    QString To() const override { return {}; }
    QString Copy() const override { return {}; }
    QString BlindCopy() const override { return {}; }
    void SetTo(const QString &) override {}
    void SetCopy(const QString &) override {}
    void SetBlindCopy(const QString &) override {}
    void SetSubject(const QString &t) override { subject = t; }
    void SetPriority(int) override {}
    QWidget *MessagePanel() override { return &panel; }
    // Returns a reference to the pointer, so the code that opens a message can store its viewer
    // here and the test can read it back.
    IMessageContentFrame *&Viewer() override { return viewer; }
    void ShowWindow(bool) override {}

    TMessageEditorState state;
    QString subject;
    // Held by value although it has a parent. That works because members are destroyed before the
    // QWidget base, so the panel has left the parent's child list by the time the parent deletes
    // its children.
    QWidget panel{this};
    IMessageContentFrame *viewer = nullptr;
};

class LinkedMessageFrameTest : public morvane::test::MailViewerTest
{
protected:
    void SetUp() override
    {
        MailViewerTest::SetUp();
        windows.MakeViewer = MakeEmailContentFrame;
        // The caller gets a plain pointer while the vector keeps ownership. Holding the windows
        // through unique_ptr lets the vector grow without moving them.
        windows.MakeEditor = [this] {
            editors.push_back(std::make_unique<ReadingWindow>());
            return editors.back().get();
        };
        SetMailWindows(&windows);
        // Contact 7, the reader in these tests, is put into group 20, so a right given to that
        // group must reach them. Contact 51 never gets a linked message.
        db().execScript(uR"(
INSERT INTO xr_Group (id, Name) VALUES (20, 'Sales');
INSERT INTO xr_ContactInGroup (Contact_id, Group_ID) VALUES (7, 20);
INSERT INTO xr_Company (id, Name) VALUES (40, 'Client'), (41, 'Other');
INSERT INTO xr_Contact (id, Name) VALUES (50, 'Ivan'), (51, 'Nina');
INSERT INTO xr_SaleType (id, Name) VALUES (1, 'Project');
INSERT INTO xr_Sale (id, Name, StartDate, CurrencyRate, SaleType_id) VALUES (60, 'Deal', '2026-01-10', 1, 1);
)"_s);
    }
    void TearDown() override
    {
        // The factory is unregistered first, as the registered pointer refers to a member of this
        // fixture. The windows go next, before the base fixture is taken down.
        SetMailWindows(nullptr);
        editors.clear();
        MailViewerTest::TearDown();
    }
    // The table name is joined into the statement because a placeholder can only stand for a
    // value; record and message are bound.
    void link(const QString &table, qint64 record, qint64 message)
    {
        db().exec(u"INSERT INTO "_s + table + u" (Subj_id, Message_id) VALUES (:S, :M)"_s,
                  {{u"S"_s, record}, {u"M"_s, message}});
    }
    // Gives the right to read but not to write. Callers fill either the contact or the group and
    // pass an empty variant, stored as NULL, for the other.
    void grant(qint64 message, const QVariant &contact, const QVariant &group)
    {
        db().exec(u"INSERT INTO xr_admMessageRight (Subj_id, Contact_id, Group_id, CanRead, CanWrite) "
                  u"VALUES (:S, :C, :G, 1, 0)"_s,
                  {{u"S"_s, message}, {u"C"_s, contact}, {u"G"_s, group}});
    }
    TMailWindowFactory windows;
    std::vector<std::unique_ptr<ReadingWindow>> editors;
    TfmLinkedMessage tab;
};

// One message for each way to be readable (owned, granted to the contact, granted to the group),
// one with no right at all, and one linked to another company.
TEST_F(LinkedMessageFrameTest, EveryReadableLinkedMessageShowsWhoeverOwnsIt)
{
    const qint64 own = storeMessage(7, u"own"_s, u"<HTML>a</HTML>"_s);
    const qint64 byContact = storeMessage(8, u"right for Olga"_s, u"<HTML>b</HTML>"_s);
    const qint64 byGroup = storeMessage(8, u"right for her group"_s, u"<HTML>c</HTML>"_s);
    const qint64 hidden = storeMessage(8, u"no right"_s, u"<HTML>d</HTML>"_s);
    const qint64 elsewhere = storeMessage(7, u"other company"_s, u"<HTML>e</HTML>"_s);
    grant(byContact, 7, QVariant());
    grant(byGroup, QVariant(), 20);
    for (qint64 m : {own, byContact, byGroup, hidden})
        link(u"xr_CompanyInMessage"_s, 40, m);
    link(u"xr_CompanyInMessage"_s, 41, elsewhere);
    // Contact 50 is linked to one hidden and one readable message, so a filter that looked only at
    // the link would return two rows where one is expected.
    link(u"xr_ContactInMessage"_s, 50, hidden);
    link(u"xr_ContactInMessage"_s, 50, byGroup);
    link(u"xr_SaleInMessage"_s, 60, own);

    struct Case
    {
        QString table;
        qint64 record;
        QStringList subjects;
    };
    const std::vector<Case> cases{
        {u"xr_CompanyInMessage"_s, 40, {u"own"_s, u"right for Olga"_s, u"right for her group"_s}},
        {u"xr_CompanyInMessage"_s, 41, {u"other company"_s}},
        {u"xr_ContactInMessage"_s, 51, {}},
        {u"xr_ContactInMessage"_s, 50, {u"right for her group"_s}},
        {u"xr_SaleInMessage"_s, 60, {u"own"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table.toStdString() + ' ' + std::to_string(c.record));
        // A new tab for each case, so a row or menu state left from the previous record cannot
        // satisfy the check.
        TfmLinkedMessage linked;
        linked.SetLinkTable(c.table);
        linked.LoadMessages(c.record);
        QStringList subjects;
        // The column is looked up by field name, so the test does not depend on the column order
        // of the query.
        for (int row = 0; row < linked.cdLinkedMessage->rowCount(); ++row)
            subjects << linked.cdLinkedMessage
                            ->valueAt(row, linked.cdLinkedMessage->field(u"messagesubject"_s).index())
                            .toString();
        // Row order is not under test. The sort is case-sensitive, which is why "right for Olga"
        // stands before "right for her group" in the expected list.
        subjects.sort();
        EXPECT_EQ(subjects, c.subjects);
        EXPECT_EQ(linked.miShowMessage->isEnabled(), !c.subjects.isEmpty());
    }
}

// A refused name throws and leaves LinkTable empty.
TEST_F(LinkedMessageFrameTest, OnlyTheThreeLinkTablesAreTaken)
{
    for (const QString &bad :
         {u"xr_MailMessage"_s, u"xr_CompanyInMessage; DROP TABLE xr_Company"_s, QString()})
        EXPECT_THROW(tab.SetLinkTable(bad), morvane::Error) << bad.toStdString();
    EXPECT_TRUE(tab.LinkTable.isEmpty());
    // Matching ignores case, but the known spelling is what gets stored.
    tab.SetLinkTable(u"xr_saleinmessage"_s);
    EXPECT_EQ(tab.LinkTable, u"xr_SaleInMessage"_s);
}

TEST_F(LinkedMessageFrameTest, AnEmptyListDisablesBothItemsAndADoubleClickDoesNothing)
{
    const qint64 m = storeMessage(7, u"own"_s, u"<HTML>a</HTML>"_s);
    link(u"xr_CompanyInMessage"_s, 40, m);
    tab.SetLinkTable(u"xr_CompanyInMessage"_s);
    tab.LoadMessages(40);
    // The items are first seen enabled, so the checks below prove that loading an empty list
    // switches them off and not merely that they start that way.
    EXPECT_TRUE(tab.miShowMessage->isEnabled());
    EXPECT_TRUE(tab.miGoToMessage->isEnabled());
    // 41 is a company with no linked messages here and 0 is no record at all; both must end as an
    // empty list.
    for (qint64 record : {qint64(41), qint64(0)}) {
        tab.LoadMessages(record);
        EXPECT_FALSE(tab.miShowMessage->isEnabled());
        EXPECT_FALSE(tab.miGoToMessage->isEnabled());
    }
    // Both ways to open a message are tried on the empty list, the double click with an invalid
    // index, and neither may ask the factory for a window.
    emit tab.grdLinkedMessage->nodeDoubleClicked(QModelIndex());
    tab.miShowMessage->trigger();
    EXPECT_TRUE(editors.empty());
}

// Uses another owner's incoming message and the user's own outgoing one, since read-only has to
// hold even for a message the user could otherwise edit.
TEST_F(LinkedMessageFrameTest, ShowMessageOpensItReadOnlyAndGoToNamesIt)
{
    const qint64 foreign = storeMessage(8, u"Pavel's"_s, u"<HTML><BODY>From Pavel</BODY></HTML>"_s);
    grant(foreign, 7, QVariant());
    const qint64 outgoing = storeMessage(7, u"Mine"_s, u"<HTML><BODY>Draft text</BODY></HTML>"_s, mtOutgoing);
    for (qint64 m : {foreign, outgoing})
        link(u"xr_CompanyInMessage"_s, 40, m);
    tab.SetLinkTable(u"xr_CompanyInMessage"_s);
    tab.LoadMessages(40);
    qint64 goneTo = 0;
    tab.ShowInEmailSection = [&goneTo](qint64 id) { goneTo = id; };
    for (qint64 m : {foreign, outgoing}) {
        SCOPED_TRACE(m);
        // Makes the message the current record; the grid's focused node then gives the double
        // click its index.
        ASSERT_TRUE(tab.cdLinkedMessage->locate(u"id"_s, m));
        emit tab.grdLinkedMessage->nodeDoubleClicked(tab.grdLinkedMessage->focusedNode());
        ASSERT_FALSE(editors.empty());
        ReadingWindow *window = editors.back().get();
        // The slot holds the general viewer interface, so the cast also proves that the real
        // content frame was created.
        auto *viewer = dynamic_cast<TfmEmailContent *>(window->viewer);
        ASSERT_NE(viewer, nullptr);
        EXPECT_TRUE(viewer->HTML->BrowseMode());
        EXPECT_TRUE(viewer->Source->isReadOnly());
        EXPECT_EQ(viewer->ShownMessageId, m);
        EXPECT_EQ(window->state.StoredMessageId, m);
        EXPECT_EQ(viewer->HTML->toPlainText().trimmed(), m == foreign ? u"From Pavel"_s : u"Draft text"_s);
        // Go to works on the same current record and only passes its id to the callback; it opens
        // no window.
        tab.miGoToMessage->trigger();
        EXPECT_EQ(goneTo, m);
    }
    // Two double clicks, two windows: the second message did not reuse the first one's window.
    EXPECT_EQ(editors.size(), 2u);
}

} // namespace
