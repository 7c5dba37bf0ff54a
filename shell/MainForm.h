#pragma once

#include <QMainWindow>

// The application's main form: it connects to the database when it is first shown.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    // Puts a step's text into the progress window and advances its bar.
    void ShowStartupStep(const QString &text);

    bool Started() const { return m_started; }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormShow();
    // Runs the login dialog; false unless a worker logged in.
    bool Login();
    void OnLanguageChange();

    bool m_started = false;
    bool m_shownOnce = false;
};

extern TfrmMain *frmMain;
