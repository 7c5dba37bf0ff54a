#include "ProgressForm.h"

#include "ServiceRoutines.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmProgress *frmProgress = nullptr;

namespace {
// The picture is a file of the program's resources rather than drawn at every start: its large
// bold text took longer to draw than the file takes to read. The reader is told the format, so it
// asks no image plug-in.
QPixmap startupPicture()
{
    QImageReader reader(QStringLiteral(":/shell/StartupPicture.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}
} // namespace

TfrmProgress::TfrmProgress(QWidget *parent)
    // Kept above the main window as its transient rather than above everything, so that the login
    // and the boxes of the start-up come up over it and take the keyboard.
    : QWidget(parent, Qt::FramelessWindowHint | Qt::SplashScreen)
{
    setObjectName(QStringLiteral("frmProgress"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setWindowOpacity(235.0 / 255.0);
    setFixedWidth(400);

    auto *layout = new QVBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setPixmap(startupPicture());
    picture->setAlignment(Qt::AlignCenter);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    lblVersion = new QLabel(this);
    lblVersion->setAlignment(Qt::AlignCenter);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(8);
    layout->addWidget(picture);
    layout->addWidget(lblStatus);
    layout->addWidget(lblVersion);
    layout->addWidget(ProgressBar);
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    lblVersion->setText(VersionCaption);
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QWidget::showEvent(event);
}
