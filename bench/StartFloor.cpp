// The floor of the start-up benchmark: a bare Qt program that opens a maximised main window and,
// once it is shown, a modal dialog, as the program opens its main window and its login.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

class MainWindow : public QMainWindow
{
protected:
    void showEvent(QShowEvent *event) override
    {
        QMainWindow::showEvent(event);
        if (m_shown)
            return;
        m_shown = true;
        QTimer::singleShot(0, this, [this] {
            QDialog dialog(this);
            dialog.setWindowTitle(QStringLiteral("Morvane CRM"));
            auto *layout = new QVBoxLayout(&dialog);
            layout->addWidget(new QLabel(QStringLiteral("Пользователь:"), &dialog));
            dialog.exec();
        });
    }

private:
    bool m_shown = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MainWindow window;
    window.setWindowTitle(QStringLiteral("Morvane CRM"));
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        window.setGeometry(screen->availableGeometry());
    window.setWindowState(Qt::WindowMaximized);
    window.show();
    return QApplication::exec();
}
