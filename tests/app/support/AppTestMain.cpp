#include <QCoreApplication>
#include <gtest/gtest.h>

// The model and everything it awaits resume on the application's main thread, so each test
// program under app/ runs its tests inside one Qt application.
int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
