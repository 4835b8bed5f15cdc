#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

// The model and everything it awaits resume on the application's main thread, and the screens'
// widgets need a widget application, so each test program under app/ runs its tests inside one
// QApplication, on the offscreen platform unless QT_QPA_PLATFORM names another.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
