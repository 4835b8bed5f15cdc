// The start-up benchmark's peer: the smallest Qt Widgets program that opens a window the way the
// application does (same style, the same first-paint line), linked with Qt Widgets alone. Every
// library a program links is loaded before its first line runs, so a peer that carried the
// benchmark's own libraries would start later than a bare window does.
//
// With --text the window shows one line of text, its font configuration read ahead as the
// application reads it: the least any window that shows text starts in, since the first text
// starts the font system (configuration, font list, the first font) and a bare window never does.
#include "app/shell/FirstPaintReport.h"
#include "app/shell/FontWarmUp.h"

#include <QApplication>
#include <QLabel>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

int main(int argc, char** argv) {
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    if (text) {
        tidewell::startFontConfigurationLoad();
    }
    QApplication application(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(1100, 700);
    if (text) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Containers"), &window));
    }
    tidewell::FirstPaintReport::installIfRequested(window);
    window.show();
    return application.exec();
}
