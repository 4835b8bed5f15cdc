#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tidewell {

class CardBackground;
class ContainerRow;
class EmptyResourceView;
class LucideIcon;
class MessageCard;
class MetricCard;
class OutputCard;
class RuntimeViewModel;

// A label of at most two wrapped lines whose text is cut in the middle when it needs more.
class TwoLineMiddleLabel : public QWidget {
    Q_OBJECT

public:
    explicit TwoLineMiddleLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    // The text as drawn at the current width.
    QString displayedText() const { return shown_; }
    void setColor(const QColor& colour);

    bool hasHeightForWidth() const override { return false; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QString text_;
    QString shown_;
    QColor colour_;
};

// The overview: the runtime's state, the resource counts and image storage, the latest
// messages and output, the first five containers and the engine's details, all drawn from
// the model whenever it changes.
class OverviewView : public QWidget {
    Q_OBJECT

public:
    explicit OverviewView(RuntimeViewModel& model, QWidget* parent = nullptr);

    // The hero's detail line for the model as it is now.
    QString heroDetail() const;

    // Parts, for tests.
    QLabel* heroTitle() const { return heroTitle_; }
    TwoLineMiddleLabel* heroDetailLabel() const { return heroDetail_; }
    LucideIcon* heroIcon() const { return heroIcon_; }
    const std::vector<MetricCard*>& metrics() const { return metrics_; }
    MessageCard* containerMessageCard() const { return containerMessage_; }
    MessageCard* resourceMessageCard() const { return resourceMessage_; }
    OutputCard* outputCard() const { return output_; }
    QLabel* totalLabel() const { return total_; }
    std::vector<ContainerRow*> recentRows() const;
    EmptyResourceView* emptyView() const { return empty_; }
    QLabel* engineHint() const { return engineHint_; }
    // The engine grid's value for a label ("Docker API", "Engine", "Architecture",
    // "Docker socket"); none while the grid is hidden.
    QLabel* engineValue(const QString& label) const;
    // The cards between the tiles and the recent containers, in the order they are shown.
    std::vector<QWidget*> shownCards() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshHero();
    void refreshSummary();
    void refreshMessages();
    void refreshRecent();
    // The recent containers' empty state: none, loading, or why the list is not known.
    void refreshEmpty();
    void refreshEngine();
    void refreshColours();

    RuntimeViewModel& model_;
    QVBoxLayout* page_;
    CardBackground* hero_;
    CardBackground* heroTile_;
    LucideIcon* heroIcon_;
    QLabel* heroTitle_;
    TwoLineMiddleLabel* heroDetail_;
    std::vector<MetricCard*> metrics_;
    MessageCard* containerMessage_;
    MessageCard* resourceMessage_;
    OutputCard* output_;
    QLabel* recentTitle_;
    QLabel* total_;
    QVBoxLayout* recentRows_;
    std::vector<ContainerRow*> rows_;
    EmptyResourceView* empty_;
    CardBackground* engine_;
    QLabel* engineTitle_;
    QLabel* engineHint_;
    QWidget* engineGrid_;
    std::map<QString, std::pair<QLabel*, QLabel*>> engineRows_;
};

} // namespace tidewell
