#include "ModalWindows.h"
#include "LocalizedDialogs.h"
#include "MessageFormEx.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

#include <gtest/gtest.h>

// A modal window comes above the notes that stay on top; one that is not modal keeps its place.
TEST(ModalWindows, ModalOnesComeAboveTheWindowsThatStayOnTop)
{
    KeepModalWindowsOnTop(*qApp);
    const auto onTop = [](const QWidget &w) {
        return w.windowHandle() && w.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
    };
    QWidget main;
    main.show();
    QDialog modeless(&main);
    modeless.show();
    EXPECT_FALSE(onTop(modeless));
    QDialog modal(&main);
    modal.setModal(true);
    modal.show();
    EXPECT_TRUE(onTop(modal));
    // The program's questions are modal too; their own flags stay as they were.
    auto question = CreateMessageDialog(QStringLiteral("?"), mtConfirmation, {mbYes, mbNo}, mbYes);
    question->setWindowModality(Qt::ApplicationModal);
    question->show();
    EXPECT_TRUE(onTop(*question));
    EXPECT_FALSE(question->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}
