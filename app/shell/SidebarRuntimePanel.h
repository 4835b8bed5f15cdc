#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

namespace tidewell {

class BusyIndicator;
class ElidedLabel;
class RuntimeViewModel;

// The strip at the bottom of the sidebar: the runtime's state as a dot and a short label (the
// details in its tooltip), a Start or Restart button when the state calls for one, and the menu
// of runtime actions. Everything it shows is worked out from the model on each change.
class SidebarRuntimePanel : public QWidget {
    Q_OBJECT

public:
    explicit SidebarRuntimePanel(RuntimeViewModel& model, QWidget* parent = nullptr);

    QString footerLabel() const;
    QColor footerColor() const;
    QString footerHelp() const;
    // "Start", "Restart" or empty (no button).
    QString buttonTitle() const;
    bool isButtonEnabled() const;
    // The dot's colour; invalid while the progress indicator shows instead.
    QColor indicatorColor() const;

    ElidedLabel* label() const { return label_; }
    QPushButton* button() const { return button_; }
    QMenu* runtimeMenu() const { return menu_; }

    // 37 high, and taller by the button's row while a state calls for Start or Restart.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void showLogLocation(const QString& path);
    void rebuildMenu();
    bool hasConflict() const;
    // The progress line of a restart or stop of ours while it runs; none otherwise.
    std::optional<QString> ownRestartProgress() const;
    void buttonPressed();

    RuntimeViewModel& model_;
    QWidget* dot_;
    BusyIndicator* spinner_;
    ElidedLabel* label_;
    QPushButton* button_;
    QWidget* buttonRow_;
    QToolButton* menuButton_;
    QMenu* menu_;
};

} // namespace tidewell
