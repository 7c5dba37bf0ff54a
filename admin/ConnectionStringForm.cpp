/*
 * Shows a dialog that takes a connection string apart into fields and builds a new one from them.
 * The constructor parses the incoming string and fills the fields, and the provider box decides
 * which rows are visible. ConnectionString goes the other way, passing each free-text value
 * through ConnectionStringValue so that it survives being joined with semicolons.
 * EditConnectionString runs the dialog, and accept holds it open until the chosen provider has its
 * file or database name.
 */
#include "ConnectionStringForm.h"

#include "ConnectionString.h"
#include "DbError.h"
#include "TelewardRoutines.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using morvane::db::ConnectionSettings;
using morvane::db::Engine;

// A value needs quotes if it holds a semicolon, starts with a quote of either kind, or has white
// space at an end. For example, a;b"c becomes "a;b""c", while a"b and an empty value come back
// unchanged.
QString ConnectionStringValue(const QString &value)
{
    const bool plain = !value.contains(u';') && !value.startsWith(u'\'') && !value.startsWith(u'"') &&
                       value.trimmed() == value;
    if (plain)
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added; the other way round would double
    // the outer pair too.
    quoted.replace(u'"', u"\"\""_s);
    return u'"' + quoted + u'"';
}

TfrmConnectionString::TfrmConnectionString(const QString &connectionString, QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmConnectionString"_s);
    setWindowTitle(u"Строка соединения с базой данных"_s);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    cbProvider = new QComboBox(this);
    cbProvider->addItems({u"SQLite"_s, u"PostgreSQL"_s});
    form->addRow(u"Тип базы данных:"_s, cbProvider);
    auto *fileRow = new QHBoxLayout;
    edFile = new QLineEdit(this);
    auto *browse = new QPushButton(u"..."_s, this);
    browse->setFixedWidth(30);
    fileRow->addWidget(edFile);
    fileRow->addWidget(browse);
    form->addRow(u"Файл базы данных:"_s, fileRow);
    edHost = new QLineEdit(this);
    edPort = new QSpinBox(this);
    edPort->setRange(0, 65535);
    // The special text replaces the lowest value, so 0 reads as the default port, and
    // ConnectionString then leaves Port out.
    edPort->setSpecialValueText(u"по умолчанию"_s);
    edDatabase = new QLineEdit(this);
    edUser = new QLineEdit(this);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    form->addRow(u"Сервер:"_s, edHost);
    form->addRow(u"Порт:"_s, edPort);
    form->addRow(u"База данных:"_s, edDatabase);
    form->addRow(u"Пользователь:"_s, edUser);
    form->addRow(u"Пароль:"_s, edPassword);
    layout->addLayout(form);
    layout->addStretch(1);
    // Only the rows of the chosen kind show.
    const auto showRows = [this, form](int provider) {
        form->setRowVisible(1, provider == 0);
        // Rows 2 to 6 are server, port, database, user and password, numbered in the order they
        // were added. A row inserted above them shifts these numbers.
        for (int row = 2; row <= 6; ++row)
            form->setRowVisible(row, provider == 1);
        adjustSize();
    };

    AddOkCancelButtons(layout, this);
    connect(cbProvider, &QComboBox::currentIndexChanged, this, showRows);
    connect(browse, &QPushButton::clicked, this, [this] {
        // A save dialog lets the user name a file that does not exist yet. With
        // DontConfirmOverwrite, picking an existing one raises no question about replacing it.
        const QString file = QFileDialog::getSaveFileName(this, u"Файл базы данных"_s, edFile->text(), {},
                                                          nullptr, QFileDialog::DontConfirmOverwrite);
        if (!file.isEmpty())
            edFile->setText(file);
    });

    ConnectionSettings settings;
    try {
        settings = ConnectionSettings::parse(connectionString);
    } catch (const morvane::db::DbError &) {
        settings = ConnectionSettings{};
    }
    const bool isPostgres = settings.engine == Engine::PostgreSQL;
    cbProvider->setCurrentIndex(isPostgres ? 1 : 0);
    // The box already stands at 0, so setting 0 again emits no signal; this direct call hides the
    // PostgreSQL rows in that case.
    showRows(cbProvider->currentIndex());
    edFile->setText(settings.dataSource);
    edHost->setText(settings.host);
    edPort->setValue(settings.port);
    edDatabase->setText(settings.database);
    edUser->setText(settings.user);
    edPassword->setText(settings.password);
    resize(460, sizeHint().height());
}

QString TfrmConnectionString::ConnectionString() const
{
    if (cbProvider->currentIndex() == 0)
        return u"Provider=SQLite;Data Source="_s + ConnectionStringValue(edFile->text());
    QString text = u"Provider=PostgreSQL;Host="_s + ConnectionStringValue(edHost->text());
    if (edPort->value() != 0)
        text += u";Port="_s + QString::number(edPort->value());
    text += u";Database="_s + ConnectionStringValue(edDatabase->text());
    text += u";User ID="_s + ConnectionStringValue(edUser->text());
    // An empty password drops its key altogether, whereas an empty host or user is still written
    // as a key with no value.
    if (!edPassword->text().isEmpty())
        text += u";Password="_s + ConnectionStringValue(edPassword->text());
    return text;
}

void TfrmConnectionString::accept()
{
    // Trimming here is only for the check: a name of nothing but spaces counts as missing, but the
    // text itself is stored as typed.
    if (cbProvider->currentIndex() == 0 && edFile->text().trimmed().isEmpty()) {
        ShowWarning(u"Необходимо указать файл базы данных."_s);
        edFile->setFocus();
        return;
    }
    if (cbProvider->currentIndex() == 1 && edDatabase->text().trimmed().isEmpty()) {
        ShowWarning(u"Необходимо указать базу данных."_s);
        edDatabase->setFocus();
        return;
    }
    QDialog::accept();
}

bool EditConnectionString(QWidget *parent, QString &connectionString)
{
    TfrmConnectionString form(connectionString, parent);
    if (form.exec() != QDialog::Accepted)
        return false;
    // Assigned only after OK, so a cancelled dialog leaves the caller's string as it was.
    connectionString = form.ConnectionString();
    return true;
}
