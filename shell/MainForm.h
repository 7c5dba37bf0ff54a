#pragma once

#include <QMainWindow>

// The application's main form: it connects to the database when it is first shown.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    // programFolder holds Settings.ini, MorvaneCRM.mld and Logs; the running program's folder by default.
    explicit TfrmMain(QWidget *parent = nullptr, const QString &programFolder = {});

    // Puts a step's text into the progress window and advances its bar.
    void ShowStartupStep(const QString &text);

    bool Started() const { return m_started; }
    // The program's exit code: non-zero once the start-up has failed.
    int ExitCode() const { return m_exitCode; }
    // The start-up texts announced after the login, in their order.
    static const QStringList &StartupStepKeys();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    // Runs the login dialog; false unless a worker logged in.
    bool Login();
    void OnLanguageChange();
    void CreateMenus();
    // Runs the steps after the login; false (and the error shown) when one fails.
    bool RunStartupSteps();
    void FailStart();
    void mnuAboutClick();

    QString m_folder;
    bool m_started = false;
    bool m_connected = false;
    int m_exitCode = 0;
    bool m_shownOnce = false;
};

extern TfrmMain *frmMain;
