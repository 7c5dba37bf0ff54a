#include "ProgressForm.h"

#include "ServiceRoutines.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

TfrmProgress *frmProgress = nullptr;

namespace {
QPixmap startupPicture()
{
    QPixmap picture(360, 90);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3E, 0x78, 0xB4));
    p.drawEllipse(QRectF(12, 17, 56, 56));
    p.setPen(Qt::white);
    QFont mark = p.font();
    mark.setBold(true);
    mark.setPixelSize(30);
    p.setFont(mark);
    p.drawText(QRectF(12, 17, 56, 56), Qt::AlignCenter, QStringLiteral("M"));
    QFont title = mark;
    title.setPixelSize(28);
    p.setFont(title);
    p.setPen(QColor(0x33, 0x33, 0x33));
    p.drawText(QRectF(84, 0, 276, 90), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Morvane CRM"));
    return picture;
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
