// The folder dialog: a user folder is renamed; a system folder and an empty name are refused.
#include "DBEditors.h"
#include "EmailGroupEdit.h"
#include "MailDialogFixture.h"
#include "WebButton.h"

#include <QTest>

using namespace Qt::StringLiterals;

using MailFolderDialogTest = mailtest::MailDialogTest;

// Drives the folder dialog by key presses over one database, so the order of the cases matters:
// the first stores "Partners", and the second, which types nothing, expects that name to survive.
TEST_F(MailFolderDialogTest, RenamesUserFoldersOnly)
{
    const struct
    {
        qint64 folder;
        QString typed; // replaces the name
        const char *refusal;
        QString stored;
    } cases[] = {
        {10, u"Partners"_s, nullptr, u"Partners"_s},
        {10, QString(), "Please fill in the field \"Group\".", u"Partners"_s},
        {2, u"Mine"_s, "A system folder cannot be changed.", u"Входящие"_s},
    };
    TfrmMailGroupEdit dialog;
    dialog.dsMainEdit->setDataSet(email.cdMailGroup);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        boxes.clear();
        email.OpenFolders();
        ASSERT_TRUE(email.cdMailGroup->locate(u"id"_s, c.folder));
        email.cdMailGroup->edit();
        dialog.show();
        dialog.edtName->selectAll();
        // The old name is erased first. For the case with an empty text keyClicks sends nothing,
        // so the field stays blank and the refusal can be seen.
        QTest::keyClick(dialog.edtName, Qt::Key_Backspace);
        QTest::keyClicks(dialog.edtName, c.typed);
        dialog.btnOK->click();
        EXPECT_EQ(dialog.isVisible(), c.refusal != nullptr);
        EXPECT_EQ(boxes, c.refusal ? QStringList{QString::fromUtf8(c.refusal)} : QStringList{});
        if (dialog.isVisible())
            dialog.btnCancel->click();
        // The test ends the edit it began: post writes an accepted name, while cancel drops a
        // refused one before the folders are opened again.
        if (c.refusal)
            email.cdMailGroup->cancel();
        else
            email.cdMailGroup->post();
        EXPECT_EQ(
            db().scalar(u"SELECT Name FROM xr_mailgroup WHERE id = :id"_s, {{u"id"_s, c.folder}}).toString(),
            c.stored);
    }
}
