#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;

// The start-up progress window: a picture, the current step, the version caption and a bar.
class TfrmProgress : public QWidget
{
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget *parent = nullptr);

    QLabel *lblStatus = nullptr;
    QLabel *lblVersion = nullptr;
    QProgressBar *ProgressBar = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfrmProgress *frmProgress;
