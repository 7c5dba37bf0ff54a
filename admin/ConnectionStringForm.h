#pragma once

// Builds a database connection string from its parts: a SQLite file, or a PostgreSQL server
// with its database, user and password.

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QSpinBox;

class TfrmConnectionString : public QDialog
{
    Q_OBJECT
public:
    // Starts from the given string; a string that cannot be read starts with an empty SQLite file.
    explicit TfrmConnectionString(const QString &connectionString, QWidget *parent = nullptr);

    QString ConnectionString() const;

    QComboBox *cbProvider;
    QLineEdit *edFile;
    QLineEdit *edHost;
    QSpinBox *edPort;
    QLineEdit *edDatabase;
    QLineEdit *edUser;
    QLineEdit *edPassword;

    void accept() override;
};

// A value as a connection string holds it: quoted when it would not read back as it stands.
QString ConnectionStringValue(const QString &value);

// Runs the dialog; true with the new string when closed with OK.
bool EditConnectionString(QWidget *parent, QString &connectionString);
