#pragma once

#include <QObject>

class QPalette;
class QWidget;

namespace tidewell {

// Chooses the palette for one widget tree (the window's content) from the system appearance,
// and chooses again whenever the appearance changes. Qt 6.4 reports no colour scheme of its
// own, so the appearance is read from the application palette: dark when its window colour is
// darker than its text.
class AppThemeInjector : public QObject {
    Q_OBJECT

public:
    // Applies the injector to `widget`; it lives as long as the widget.
    static AppThemeInjector* apply(QWidget* widget);

    static bool isDarkAppearance(const QPalette& palette);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppThemeInjector(QWidget* widget);
    void choose();

    QWidget* widget_;
};

} // namespace tidewell
