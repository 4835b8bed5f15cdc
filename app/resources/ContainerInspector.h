#pragma once

#include "core/api/DockerContainerSummary.h"

#include <QColor>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <optional>

class QStackedLayout;

namespace tidewell {

class RuntimeViewModel;
class Workspace;
struct AppTheme;

// The right-hand column of the containers screen: the selected container's header with its
// state pill and actions, and the Stats, Logs and Ports tabs. The shown part is keyed by the
// container's id: a new record of the same container redraws in place (a shown log keeps its
// text), another container builds it anew (its log loads again).
class ContainerInspector : public QWidget {
    Q_OBJECT

public:
    enum class Tab { stats, logs, ports };
    // The tab's label, which is also its raw value.
    static QString tabTitle(Tab tab);
    // Exactly "Stats", "Logs" or "Ports"; none for anything else.
    static std::optional<Tab> tabFromTitle(const QString& title);

    // The state pill: "unhealthy", "healthy", "running" or "stopped", and its colours.
    static QString pillTitle(const DockerContainerSummary& container);
    static QColor pillForeground(const QString& pill, const AppTheme& theme);
    static QColor pillBackground(const QString& pill, const AppTheme& theme);

    // The address "Open" hands to the browser for a published port: the loopback host over HTTP,
    // whatever address the port is bound to; none when no valid port number is given.
    static std::optional<QUrl> openAddress(std::int64_t publicPort);

    ContainerInspector(RuntimeViewModel& model, Workspace& workspace, QWidget* parent = nullptr);

    // The selected container, or none for "No Selection".
    void setContainer(const std::optional<DockerContainerSummary>& container);
    const std::optional<DockerContainerSummary>& container() const { return container_; }

    // The tab is the host's; the inspector shows what it holds and asks for a change through
    // tabChanged when a tab is pressed.
    Tab tab() const { return tab_; }
    void setTab(Tab tab);

    // The populated view for the current container (none with nothing selected), for tests.
    QWidget* populated() const { return populated_; }

signals:
    void tabChanged(Tab tab);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RuntimeViewModel& model_;
    Workspace& workspace_;
    std::optional<DockerContainerSummary> container_;
    Tab tab_ = Tab::stats;
    QStackedLayout* stack_;
    QWidget* empty_;
    QPointer<QWidget> populated_;
};

} // namespace tidewell
