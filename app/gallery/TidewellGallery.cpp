// Draws the shared cards and the list-and-inspector kit in the dark and the light palette into
// PNG files: gallery <output folder>.

#include "app/resources/DestructiveConfirmation.h"
#include "app/resources/EmptyInspector.h"
#include "app/resources/InspectorAction.h"
#include "app/resources/InspectorHeader.h"
#include "app/resources/InspectorStatBlock.h"
#include "app/resources/ResourceAvatar.h"
#include "app/resources/ResourceSplitPane.h"
#include "app/resources/RowActionButton.h"
#include "app/resources/SelectableResourceRow.h"
#include "app/shell/AppTheme.h"
#include "app/shell/EmptyResourceView.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/LucideLabel.h"
#include "app/shell/MessageCard.h"
#include "app/shell/MetricCard.h"
#include "app/shell/OutputCard.h"
#include "app/shell/ResourceCreateBar.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cstdio>

using namespace tidewell;

namespace {

struct Appearance {
    const char* name;
    const AppTheme& theme;
    QColor text;
};

// The root of one sheet: the palette written for everything inside, the window colours under
// it, and the foreground the shared cards derive their levels from.
QWidget* sheet(const Appearance& appearance, int width) {
    auto* root = new QWidget;
    AppTheme::write(root, appearance.theme);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, appearance.theme.windowBackground);
    palette.setColor(QPalette::WindowText, appearance.text);
    palette.setColor(QPalette::Text, appearance.text);
    palette.setColor(QPalette::Base, appearance.theme.searchFill);
    palette.setColor(QPalette::Button, appearance.theme.sidebarBackground);
    palette.setColor(QPalette::ButtonText, appearance.text);
    palette.setColor(QPalette::PlaceholderText, appearance.theme.textTertiary);
    root->setPalette(palette);
    root->setAutoFillBackground(true);
    root->setFixedWidth(width);
    return root;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(10);
    label->setFont(font);
    return label;
}

// Reads back what was written and checks it is the picture that was drawn: readable, of the
// size the widget was grabbed at, and not one colour only (a sheet that drew nothing).
bool verify(const QString& path, const QSize& expected) {
    const QImage written(path);
    if (written.isNull()) {
        std::fprintf(stderr, "gallery: %s cannot be read back\n", qPrintable(path));
        return false;
    }
    if (written.size() != expected || expected.isEmpty()) {
        std::fprintf(stderr, "gallery: %s is %dx%d, drawn at %dx%d\n", qPrintable(path),
                     written.width(), written.height(), expected.width(), expected.height());
        return false;
    }
    const QRgb first = written.pixel(0, 0);
    for (int y = 0; y < written.height(); ++y) {
        for (int x = 0; x < written.width(); ++x) {
            if (written.pixel(x, y) != first) {
                return true;
            }
        }
    }
    std::fprintf(stderr, "gallery: %s is blank\n", qPrintable(path));
    return false;
}

// Writes the grabbed picture and checks it; its expected size is the widget's in device pixels.
bool write(const QPixmap& picture, const QWidget* widget, const QString& path) {
    if (!picture.save(path)) {
        std::fprintf(stderr, "gallery: could not write %s\n", qPrintable(path));
        return false;
    }
    if (!verify(path, widget->size() * widget->devicePixelRatioF())) {
        return false;
    }
    std::printf("gallery: wrote %s\n", qPrintable(path));
    return true;
}

bool save(QWidget* root, const QString& folder, const QString& name) {
    root->adjustSize();
    // Wrapped text needs the height for the sheet's fixed width, not its natural size.
    if (root->layout() != nullptr && root->layout()->hasHeightForWidth()) {
        root->setFixedHeight(root->layout()->heightForWidth(root->width()));
    }
    root->show();
    QCoreApplication::processEvents();
    return write(root->grab(), root, QDir(folder).filePath(name));
}

QWidget* cardsSheet(const Appearance& appearance) {
    QWidget* root = sheet(appearance, 560);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    auto* metrics = new QHBoxLayout;
    metrics->addWidget(new MetricCard("Containers", "12", Lucide::container, QColor(10, 132, 255)));
    metrics->addWidget(new MetricCard("Images", "48", Lucide::layers, QColor(52, 199, 89)));
    metrics->addWidget(new MetricCard("Disk used", "1234567.8 GB of layers", Lucide::hardDrive,
                                      QColor(255, 149, 0)));
    layout->addLayout(metrics);
    layout->addWidget(new MessageCard("Started web-1.", Lucide::circleCheck, QColor(52, 199, 89)));
    layout->addWidget(new MessageCard(
        "Action failed: <b>conflict</b>: the container name \"/web\" is already in use by "
        "another container; remove or rename it first.",
        Lucide::triangleAlert, QColor(255, 149, 0)));
    layout->addWidget(new OutputCard("Output",
                                     "Hello from the container\n<script>plain text</script>\n"
                                     "exit status 0"));
    layout->addWidget(new ResourceCreateBar("nginx:latest", "Pull", Lucide::download, false, true,
                                            [](const QString&) {}));
    auto* filled = new ResourceCreateBar("volume name", "Create", Lucide::plus, false, true,
                                         [](const QString&) {});
    filled->setText("  data-volume  ");
    layout->addWidget(filled);
    auto* busy = new ResourceCreateBar("nginx:latest", "Pull", Lucide::download, true, true,
                                       [](const QString&) {});
    busy->setText("redis");
    layout->addWidget(busy);
    layout->addWidget(new EmptyResourceView(
        "No volumes", "Volumes you create, and those your stacks declare, appear here.",
        Lucide::database));
    layout->addWidget(new LucideLabel("Restart runtime", Lucide::rotateCw));
    return root;
}

QWidget* iconsSheet(const Appearance& appearance) {
    QWidget* root = sheet(appearance, 560);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (Lucide icon : lucide::allCases()) {
        auto* cell = new QWidget(root);
        auto* cellLayout = new QVBoxLayout(cell);
        cellLayout->setContentsMargins(0, 0, 0, 0);
        cellLayout->setSpacing(4);
        auto* view = new LucideIcon(icon, cell);
        view->setFixedSize(24, 24);
        cellLayout->addWidget(view, 0, Qt::AlignHCenter);
        cellLayout->addWidget(caption(lucide::rawValue(icon), cell), 0, Qt::AlignHCenter);
        grid->addWidget(cell, index / 6, index % 6);
        ++index;
    }
    return root;
}

SelectableResourceRow* row(const QString& name, const QString& detail, bool selected, bool running,
                           QColor tint) {
    auto* content = new QWidget;
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new ResourceAvatar(ResourceAvatar::initials(name), tint, running));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto* title = new QLabel(name);
    title->setTextFormat(Qt::PlainText);
    auto* subtitle = new QLabel(detail);
    subtitle->setTextFormat(Qt::PlainText);
    QFont small = subtitle->font();
    small.setPixelSize(11);
    subtitle->setFont(small);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    auto* stop =
        new RowActionButton(Lucide::square, "Stop", "Stop " + name, false, selected, [] {});
    auto* remove =
        new RowActionButton(Lucide::trash, "Delete", "Delete " + name, true, selected, [] {});
    auto* rowWidget = new SelectableResourceRow(selected, name, [] {}, content, {stop, remove});
    AppTheme::bind(rowWidget, [=](const AppTheme& theme) {
        for (QLabel* label : {title, subtitle}) {
            QPalette palette = label->palette();
            const QColor base = label == title ? theme.textPrimary : theme.textSecondary;
            palette.setColor(QPalette::WindowText, selected ? QColor(Qt::white) : base);
            label->setPalette(palette);
        }
    });
    return rowWidget;
}

QWidget* kitSheet(const Appearance& appearance) {
    QWidget* root = sheet(appearance, 900);
    auto* outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    listLayout->addWidget(
        row("nginx:latest", "sha256:0123456789ab · 187 MB", true, true, QColor(10, 132, 255)));
    SelectableResourceRow* hovered =
        row("web-app", "Up 3 hours · 0.0.0.0:8080->80/tcp", false, true, QColor(52, 199, 89));
    listLayout->addWidget(hovered);
    listLayout->addWidget(row("42", "Exited (0) 2 days ago", false, false, QColor(52, 199, 89)));
    listLayout->addWidget(row("Ärger-db", "postgres:16", false, true, QColor(255, 149, 0)));
    listLayout->addStretch(1);

    auto* inspector = new QWidget;
    auto* inspectorLayout = new QVBoxLayout(inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    inspectorLayout->setSpacing(0);
    inspectorLayout->addWidget(new InspectorHeader(
        "nginx:latest with a title long enough to be cut at its end",
        "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
        QString("linux/arm64"),
        {new InspectorAction("Run", true, false, [] {}),
         new InspectorAction("Pull again", false, false, [] {}),
         new InspectorAction("Delete", false, true, [] {})}));
    inspectorLayout->addWidget(new InspectorStatBlock({
        {"Size", "187.4 MB", false},
        {"Created", "3 days ago", false},
        {"ID", "0123456789ab", true},
        {"Tags", "nginx:latest, nginx:1.27, registry.example.com/team/nginx:stable", true},
        {"Used by", "web-app, web-app-2", false},
        {"Used by", "proxy", false},
        {"Command",
         "/usr/local/bin/docker-entrypoint.sh--config=/etc/customer-portal/frontend.yaml--log-"
         "format=json--listen=0.0.0.0:80--tls-cert=/run/secrets/portal.example.internal.pem",
         true},
    }));
    inspector->setMinimumHeight(360);

    auto* pane = new ResourceSplitPane(list, inspector);
    outer->addWidget(pane);

    root->adjustSize();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(hovered, &enter);
    return root;
}

QWidget* emptyInspectorSheet(const Appearance& appearance) {
    QWidget* root = sheet(appearance, ResourceSplitPane::inspectorWidth);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* empty = new EmptyInspector;
    empty->setMinimumHeight(200);
    layout->addWidget(empty);
    return root;
}

bool saveDialog(const Appearance& appearance, const QString& folder) {
    QWidget* root = sheet(appearance, 480);
    root->setMinimumHeight(200);
    root->show();
    auto* confirmation =
        confirmDestructive(root, "Delete volume “data”?", "Delete",
                           "The volume and everything stored in it are removed for good.", [] {});
    confirmation->setPresented(true);
    QDialog* dialog = confirmation->dialog();
    dialog->setPalette(root->palette());
    dialog->adjustSize();
    QCoreApplication::processEvents();
    const QString path =
        QDir(folder).filePath(QString("gallery-%1-dialog.png").arg(appearance.name));
    const bool saved = write(dialog->grab(), dialog, path);
    confirmation->setPresented(false);
    delete root;
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "gallery: could not create %s\n", argv[1]);
        return 1;
    }
    const Appearance appearances[] = {
        {"dark", AppTheme::dark(), QColor(235, 235, 245)},
        {"light", AppTheme::light(), QColor(29, 29, 31)},
    };
    bool ok = true;
    for (const Appearance& appearance : appearances) {
        const QString name = appearance.name;
        struct Sheet {
            QString file;
            QWidget* (*make)(const Appearance&);
        };
        const Sheet sheets[] = {
            {"cards", cardsSheet},
            {"icons", iconsSheet},
            {"kit", kitSheet},
            {"empty-inspector", emptyInspectorSheet},
        };
        for (const Sheet& s : sheets) {
            QWidget* root = s.make(appearance);
            ok = save(root, folder, QString("gallery-%1-%2.png").arg(name, s.file)) && ok;
            delete root;
        }
        ok = saveDialog(appearance, folder) && ok;
    }
    // Every sheet in both palettes, and the dialog in both.
    return ok ? 0 : 1;
}
