// The start-up benchmark's peer: the smallest Qt Widgets program that opens a window the way the
// application does (same style, the same first-paint line), linked with Qt Widgets alone. Every
// library a program links is loaded before its first line runs, so a peer that carried the
// benchmark's own libraries would start later than a bare window does.
#include "app/shell/FirstPaintReport.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1100, 700);
    tidewell::FirstPaintReport::installIfRequested(window);
    window.show();
    return application.exec();
}
