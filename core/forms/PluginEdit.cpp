/*
 * Fills a plug-in's row from a chosen file: the button asks ChooseFile for a path, and TakeFile
 * reads the file and sets the name and both sums in the row being edited. TakeFile sets fields
 * only; it does not post the row.
 */
#include "PluginEdit.h"

#include "DataSet.h"
#include "Field.h"
#include "LocalizedDialogs.h"
#include "ServiceRoutines.h"
#include "Translator.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;
using morvane::db::DataSet;
using morvane::db::DataSetState;
using morvane::i18n::msg;

TfrmPluginEdit::TfrmPluginEdit(const TReferenceDescriptor &descriptor, QWidget *parent)
    : TfrmReferenceEdit(descriptor, parent)
{
    btnFile = new QToolButton(pnlControls);
    btnFile->setObjectName(u"btnFile"_s);
    btnFile->setText(u"..."_s);
    Form()->addRow(QString(), btnFile);
    // Called through the member at click time, so a chooser assigned later takes effect.
    ChooseFile = [this] {
        return QFileDialog::getOpenFileName(this, msg(u"Select file"_s), ProgramFolder() + u"/Plugins"_s,
                                            msg(u"Plugin files"_s) + u" (*.so);;"_s + msg(u"All files"_s) +
                                                u" (*)"_s);
    };
    connect(btnFile, &QToolButton::clicked, this, [this] {
        const QString path = ChooseFile();
        if (!path.isEmpty())
            TakeFile(path);
    });
}

void TfrmPluginEdit::TakeFile(const QString &path)
{
    DataSet *ds = dsMainEdit->dataSet();
    // A row not in Edit or Insert state takes no values; the choice is then dropped without a
    // message.
    if (!ds || (ds->state() != DataSetState::Edit && ds->state() != DataSetState::Insert))
        return;
    // Both sums from one read, so they describe the same content.
    QByteArray content;
    bool readable = false;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        content = file.readAll();
        // readAll may return only part of the file when reading fails, so the file's error state
        // decides whether the bytes count.
        readable = file.error() == QFileDevice::NoError;
    }
    if (!readable) {
        MessageDlgEx(msg(u"msgCantCalcCRCForFile"_s), mtWarning, {mbOK}, 0, mbOK);
        return;
    }
    ds->field(u"FileName"_s).setValue(QFileInfo(path).fileName());
    ds->field(u"CRC"_s).setValue(QString::number(Crc32(content)));
    ds->field(u"Hash"_s).setValue(
        QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}
