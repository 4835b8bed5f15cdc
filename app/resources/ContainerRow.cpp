#include "ContainerRow.h"

#include "DestructiveConfirmation.h"
#include "ResourceAvatar.h"
#include "RowActionButton.h"
#include "SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/DisplayText.h"
#include "app/shell/ElidedLabel.h"
#include "app/shell/NamedColors.h"
#include "app/shell/TextStyle.h"
#include "app/state/RuntimeViewModel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <array>
#include <functional>

namespace tidewell {
namespace {

// The monogram tile with the status dot cut out of its bottom-trailing corner. The widget is
// taller than the tile so that the tile sits centred in the row while the dot hangs 3 points
// below and beside it.
class ContainerAvatar : public QWidget {
public:
    static constexpr int tileSize = 27;
    static constexpr int top = 5;

    explicit ContainerAvatar(QWidget* parent) : QWidget(parent) {
        setFixedSize(tileSize + 5, tileSize + top * 2);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void set(const QString& text, const QColor& tint, bool running) {
        if (text == text_ && tint == tint_ && running == running_) {
            return;
        }
        text_ = text;
        tint_ = tint;
        running_ = running;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const AppTheme theme = AppTheme::of(this);
        // The ring takes the colour of what lies behind the row, so the dot looks cut out; on
        // the selected row the tile is white, as the row's texts are.
        QColor behind = theme.windowBackground;
        bool selected = false;
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* row = qobject_cast<SelectableResourceRow*>(up)) {
                behind = TextStyle::over(row->rowBackground(), theme.windowBackground);
                selected = row->isSelected();
                break;
            }
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, top, tileSize, tileSize);
        const QColor base = selected ? QColor(Qt::white) : running_ ? tint_ : NamedColors::grey();
        painter.fillPath(TextStyle::continuousRoundedRect(tile, 7),
                         TextStyle::withOpacity(base, 0.22));
        painter.setFont(TextStyle::monospaced(11, TextStyle::Weight::semibold));
        painter.setPen(selected ? QColor(Qt::white) : running_ ? tint_ : theme.textSecondary);
        painter.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, text_);

        const QRectF dot(tile.right() - 10 + 3, tile.bottom() - 10 + 3, 10, 10);
        painter.setBrush(running_ ? NamedColors::green()
                                  : TextStyle::withOpacity(NamedColors::grey(), 0.7));
        painter.setPen(QPen(behind, 2.5));
        painter.drawEllipse(dot);
    }

private:
    QString text_;
    QColor tint_;
    bool running_ = false;
};

// The row's main content. The kit lays it out at its preferred width from the leading edge;
// preferring all the room there is lets the name column take the rest of the row, so the port
// column lines up at the trailing edge of every row.
class RowContent : public QWidget {
public:
    QSize sizeHint() const override { return {100000, QWidget::sizeHint().height()}; }
};

} // namespace

QString ContainerRow::tile(const DockerContainerSummary& container) {
    return ResourceAvatar::initials(qs(container.composeService().value_or(container.name())));
}

QColor ContainerRow::tileTint(const std::string& name) {
    static const std::array<QColor, 6> palette = {
        QColor(59, 130, 246), QColor(139, 92, 246), QColor(6, 182, 212),
        QColor(239, 68, 68),  QColor(245, 158, 11), QColor(34, 197, 94),
    };
    // std::hash is unsigned, so no hash value can make the index negative.
    return palette[std::hash<std::string>{}(name) % palette.size()];
}

ContainerRow::ContainerRow(DockerContainerSummary container, RuntimeViewModel& model,
                           std::function<void()> onShowLogs, QWidget* parent)
    : QWidget(parent), container_(std::move(container)), model_(model),
      onShowLogs_(std::move(onShowLogs)) {
    auto* content = new RowContent;
    avatar_ = new ContainerAvatar(content);
    name_ = new ElidedLabel(QString(), Qt::ElideRight, content);
    name_->setFont(TextStyle::system(13, TextStyle::Weight::medium));
    image_ = new ElidedLabel(QString(), Qt::ElideRight, content);
    image_->setFont(TextStyle::monospaced(11));
    ports_ = new ElidedLabel(QString(), Qt::ElideRight, content);
    ports_->setFont(TextStyle::monospaced(11));
    ports_->setFixedWidth(96);
    ports_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addStretch(1);
    texts->addWidget(name_);
    texts->addWidget(image_);
    texts->addStretch(1);
    auto* contentLayout = new QHBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(9);
    contentLayout->addWidget(avatar_, 0, Qt::AlignVCenter);
    contentLayout->addLayout(texts, 1);
    contentLayout->addWidget(ports_, 0, Qt::AlignVCenter);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    toggle_ = new RowActionButton(Lucide::play, QString(), QString(), false, false, [this] {
        // The task runs on after the row is gone; the model holds what it needs.
        (void)model_.toggle(container_);
    });
    logs_ = new RowActionButton(Lucide::scrollText, QStringLiteral("Logs"), QString(), false, false,
                                [this] { onShowLogs_(); });
    delete_ = new RowActionButton(Lucide::trash, QStringLiteral("Delete"), QString(), true, false,
                                  [this] { askToDelete(); });
    auto* buttons = new QWidget;
    auto* buttonLayout = new QHBoxLayout(buttons);
    buttonLayout->setContentsMargins(0, 0, 0, 0);
    buttonLayout->setSpacing(2);
    buttonLayout->addWidget(toggle_);
    buttonLayout->addWidget(logs_);
    buttonLayout->addWidget(delete_);

    row_ = new SelectableResourceRow(
        false, QString(), [this] { model_.setSelectedContainerID(container_.id); }, content,
        {buttons}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(row_);
    setFixedHeight(SelectableResourceRow::rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    buttons_ = buttons;

    connect(&model_, &RuntimeViewModel::selectedContainerIDChanged, this,
            &ContainerRow::refreshState);
    connect(&model_, &RuntimeViewModel::busyContainerIDsChanged, this, &ContainerRow::refreshState);
    connect(&model_, &RuntimeViewModel::runtimeStateChanged, this, &ContainerRow::refreshState);
    AppTheme::bind(this, [this](const AppTheme&) { refreshColours(); });
    refreshRecord();
    refreshState();
}

void ContainerRow::setContainer(const DockerContainerSummary& container) {
    if (container == container_) {
        return;
    }
    container_ = container;
    refreshRecord();
    refreshState();
}

bool ContainerRow::isSelected() const {
    return model_.selectedContainerID() == container_.id;
}

bool ContainerRow::isConfirmingDelete() const {
    return confirmation_ && confirmation_->isPresented();
}

void ContainerRow::askToDelete() {
    if (isConfirmingDelete()) {
        return;
    }
    if (confirmation_) {
        confirmation_->deleteLater();
    }
    // Made on each press, so the title names the container as it is called now.
    confirmation_ = confirmDestructive(
        buttons_, QStringLiteral("Delete container ") + qs(container_.name()) + QStringLiteral("?"),
        QStringLiteral("Delete Container"),
        QStringLiteral("A running container is stopped first. Its writable layer is deleted; "
                       "named volumes are kept."),
        [this] { (void)model_.remove(container_); });
    confirmation_->setPresented(true);
}

void ContainerRow::refreshRecord() {
    const QString name = qs(container_.name());
    const bool running = container_.isRunning();
    name_->setText(name);
    image_->setText(container_.image ? qs(*container_.image) : QStringLiteral("unknown"));
    ports_->setText(qs(container_.portSummary().value_or("")));
    static_cast<ContainerAvatar*>(avatar_)->set(tile(container_), tileTint(container_.name()),
                                                running);
    row_->selectButton()->setAccessibleName(name);
    toggle_->setIcon(running ? Lucide::square : Lucide::play);
    toggle_->setToolTip(plainToolTip(running ? QStringLiteral("Stop") : QStringLiteral("Start")));
    toggle_->setAccessibleName((running ? QStringLiteral("Stop ") : QStringLiteral("Start ")) +
                               name);
    logs_->setAccessibleName(QStringLiteral("Show logs for ") + name);
    delete_->setAccessibleName(QStringLiteral("Delete ") + name);
}

void ContainerRow::refreshState() {
    const bool selected = isSelected();
    const bool busy = model_.busyContainerIDs().contains(container_.id);
    const RuntimeState& state = model_.runtimeState();
    toggle_->setEnabled(!busy && state.allowsMutations());
    delete_->setEnabled(!busy && state.allowsMutations());
    logs_->setEnabled(!busy && state.isHealthy());
    if (row_->isSelected() != selected) {
        row_->setSelected(selected);
        toggle_->setSelected(selected);
        logs_->setSelected(selected);
        delete_->setSelected(selected);
        refreshColours();
    }
}

void ContainerRow::refreshColours() {
    const AppTheme theme = AppTheme::of(this);
    const bool selected = row_->isSelected();
    name_->setColor(selected ? QColor(Qt::white) : theme.textPrimary);
    const QColor secondary =
        selected ? TextStyle::withOpacity(Qt::white, 0.78) : theme.textSecondary;
    image_->setColor(secondary);
    ports_->setColor(secondary);
    avatar_->update();
}

} // namespace tidewell
