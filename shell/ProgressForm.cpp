#include "ProgressForm.h"

#include "ServiceRoutines.h"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QResource>
#include <QScreen>
#include <QVBoxLayout>

TfrmProgress *frmProgress = nullptr;

namespace {
// The picture is a file of the program's resources rather than drawn at every start: its large
// bold text took longer to draw than the file takes to read. It is a binary portable pixmap kept
// uncompressed, so its pixels are used where they lie, with nothing decoded.
QPixmap startupPicture()
{
    const QResource file(QStringLiteral(":/shell/StartupPicture.ppm"));
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char *>(file.data()), file.size());
    // "P6", width, height and the largest value, each followed by one white-space character.
    QList<QByteArray> header;
    qsizetype at = 0;
    while (header.size() < 4 && at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at) == -1 ? bytes.size() : bytes.indexOf('\n', at);
        for (const QByteArray &word : bytes.mid(at, end - at).split(' '))
            if (!word.isEmpty())
                header << word;
        at = end + 1;
    }
    if (file.compressionAlgorithm() != QResource::NoCompression || header.size() != 4 || header[0] != "P6" ||
        header[3] != "255")
        return {};
    const int width = header[1].toInt(), height = header[2].toInt();
    if (width <= 0 || height <= 0 || bytes.size() - at < qsizetype(width) * height * 3)
        return {};
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar *>(bytes.constData() + at), width, height,
                                     width * 3, QImage::Format_RGB888));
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
