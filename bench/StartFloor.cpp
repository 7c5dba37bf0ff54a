// The floor of the start-up benchmark: a bare Qt program that shows a small frameless progress
// window and, once it is shown, a modal dialog over it, as the program shows its progress window
// and its login before its main window.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace {

class ProgressWindow : public QWidget
{
public:
    ProgressWindow() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::SplashScreen)
    {
        setFixedWidth(400);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Инициализация..."), this));
        layout->addWidget(new QProgressBar(this));
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QWidget::showEvent(event);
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
    ProgressWindow progress;
    progress.show();
    return QApplication::exec();
}
