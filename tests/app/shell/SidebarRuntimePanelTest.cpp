#include "app/shell/SidebarRuntimePanel.h"

#include "app/shell/AppTheme.h"
#include "app/shell/ElidedLabel.h"
#include "tests/app/support/FakeRuntimeHost.h"
#include "tests/app/support/ModelHarness.h"
#include "tests/app/support/RuntimeHarness.h"
#include "tests/app/support/Screenshot.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace tidewell {
namespace {

using test::ModelHarness;

const QColor orange(255, 149, 0);

QStringList menuTitles(QMenu* menu) {
    emit menu->aboutToShow();
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    return titles;
}

QAction* menuAction(QMenu* menu, const QString& title) {
    for (QAction* action : menu->actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

TEST(SidebarRuntimePanelTest, EachStateHasItsLabelDotAndButton) {
    struct Case {
        RuntimeState state;
        QString label;
        QColor dot;
        QString button;
    };
    const QColor yellow(255, 204, 0);
    const Case cases[] = {
        {RuntimeState::running(), "Engine running · 1.2.2", QColor(52, 199, 89), ""},
        {RuntimeState::starting(), "Starting…", QColor(), "Start"},
        {RuntimeState::offline("socket gone"), "Runtime unavailable", orange, "Start"},
        {RuntimeState::foreignBridge("/s.sock"), "Another Docker bridge is in use", yellow,
         "Restart"},
        {RuntimeState::detached("/gone"), "Runtime storage is missing", yellow, "Restart"},
        {RuntimeState::degraded({{"bridge", "10.88.0.0/16"}}), "Runtime degraded", yellow,
         "Restart"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.title());
        ModelHarness model(c.state);
        SidebarRuntimePanel panel(*model);
        EXPECT_EQ(panel.footerLabel(), c.label);
        EXPECT_EQ(panel.label()->text(), c.label);
        EXPECT_EQ(panel.indicatorColor(), c.dot);
        EXPECT_EQ(panel.buttonTitle(), c.button);
        EXPECT_EQ(panel.button()->isVisibleTo(&panel), !c.button.isEmpty());
        EXPECT_EQ(panel.footerColor(), AppTheme::dark().textSecondary);
    }
    ModelHarness unknown(RuntimeState::unknown());
    SidebarRuntimePanel panel(*unknown);
    EXPECT_EQ(panel.footerLabel(), "Runtime status unknown");
    EXPECT_EQ(panel.buttonTitle(), "Start");
}

TEST(SidebarRuntimePanelTest, ButtonsAndRestartWaitWhileStartingOrRestarting) {
    ModelHarness model(RuntimeState::starting());
    SidebarRuntimePanel panel(*model);
    EXPECT_FALSE(panel.button()->isEnabled());
    menuTitles(panel.runtimeMenu());
    EXPECT_FALSE(menuAction(panel.runtimeMenu(), "Restart Runtime")->isEnabled());
    EXPECT_TRUE(menuAction(panel.runtimeMenu(), "Stop Runtime")->isEnabled());

    model->setRuntimeState(RuntimeState::foreignBridge("/s.sock"));
    EXPECT_TRUE(panel.button()->isEnabled());
    model->setIsRestarting(true);
    EXPECT_FALSE(panel.button()->isEnabled());
    menuTitles(panel.runtimeMenu());
    EXPECT_FALSE(menuAction(panel.runtimeMenu(), "Restart Runtime")->isEnabled());
    EXPECT_FALSE(menuAction(panel.runtimeMenu(), "Stop Runtime")->isEnabled());
}

// Our helper runs on while the engine behind it is gone: a start would do nothing, so the
// panel offers the restart that brings the runtime back.
TEST(SidebarRuntimePanelTest, AnUnavailableRuntimeWhoseHelperRunsOffersARestart) {
    ModelHarness model(RuntimeState::offline("Docker socket is not responding."));
    model->setRuntimeProcess(std::make_shared<test::FakeChild>());
    SidebarRuntimePanel panel(*model);
    EXPECT_EQ(panel.buttonTitle(), "Restart");
    EXPECT_TRUE(panel.button()->isEnabled());
    menuTitles(panel.runtimeMenu());
    EXPECT_TRUE(menuAction(panel.runtimeMenu(), "Restart Runtime")->isEnabled());
}

TEST(SidebarRuntimePanelTest, AServiceMessageTakesTheLabelAndAFailureTurnsItOrange) {
    ModelHarness model(RuntimeState::running());
    SidebarRuntimePanel panel(*model);
    model->setServiceMessage("LaunchAgent registration failed: no folder");
    EXPECT_EQ(panel.label()->text(), "LaunchAgent registration failed: no folder");
    EXPECT_EQ(panel.footerColor(), orange);

    model->setServiceMessage("Runtime LaunchAgent registered.");
    EXPECT_EQ(panel.footerColor(), AppTheme::dark().textPrimary);

    // An empty message is no label but still the first tooltip line and the primary colour.
    model->setServiceMessage("");
    EXPECT_EQ(panel.label()->text(), "Engine running · 1.2.2");
    EXPECT_EQ(panel.footerColor(), AppTheme::dark().textPrimary);
    EXPECT_TRUE(panel.footerHelp().startsWith("\n/tmp/tidewell-test/container.sock\n"));

    model->setServiceMessage(std::nullopt);
    EXPECT_EQ(panel.label()->text(), "Engine running · 1.2.2");
}

TEST(SidebarRuntimePanelTest, TheTooltipListsSocketDetailContextAndLoginAgent) {
    ModelHarness model(RuntimeState::running());
    SidebarRuntimePanel panel(*model);
    QStringList lines = panel.footerHelp().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "/tmp/tidewell-test/container.sock");
    EXPECT_TRUE(lines[1].startsWith("LaunchAgent: "));

    model->setActiveDockerContext("tidewell");
    model->setRuntimeState(RuntimeState::offline("Runtime could not start: boom"));
    lines = panel.footerHelp().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], "Runtime could not start: boom");
    EXPECT_EQ(lines[2], "Docker context: tidewell");

    // Only the unknown state, which has no detail, shows the progress line.
    model->setRuntimeMessage("Adopted the Docker socket already serving this machine.");
    model->setRuntimeState(RuntimeState::unknown());
    lines = panel.footerHelp().split('\n');
    EXPECT_EQ(lines[1], "Adopted the Docker socket already serving this machine.");
    model->setRuntimeState(RuntimeState::running());
    EXPECT_FALSE(panel.footerHelp().contains("Adopted"));
}

TEST(SidebarRuntimePanelTest, TheMenuOffersTheProductContextOnlyForAConflictWithoutOverride) {
    ModelHarness model(RuntimeState::running());
    SidebarRuntimePanel panel(*model);
    const QStringList plain{"Refresh Now", "Restart Runtime",       "Stop Runtime",
                            "—",           "Use as Docker Context", "Reveal Runtime Log",
                            "—",           "Enable at Login",       "Disable at Login"};
    EXPECT_EQ(menuTitles(panel.runtimeMenu()), plain);

    model->dockerContextTakeoverPreference().setEnabled(true);
    model->setActiveDockerContext("desktop-linux");
    QStringList offered = plain;
    offered.insert(5, "Use Tidewell Context");
    if (!model->dockerContextEnvironmentConflict()) {
        EXPECT_EQ(menuTitles(panel.runtimeMenu()), offered);
    }
    EXPECT_EQ(panel.footerColor(), orange);
    EXPECT_TRUE(menuAction(panel.runtimeMenu(), "Use as Docker Context")->isChecked());

    model->setActiveDockerContext("tidewell");
    EXPECT_EQ(menuTitles(panel.runtimeMenu()), plain);
}

} // namespace
} // namespace tidewell

namespace tidewell {
namespace {

// The sidebar is never narrower than 196 points: there every state's text reads whole, with its
// Start or Restart button in view and clear of the text.
TEST(SidebarRuntimePanelTest, TheStateTextReadsWholeAtTheSidebarsNarrowestWidth) {
    for (const RuntimeState& state :
         {RuntimeState::offline("down"), RuntimeState::unknown(), RuntimeState::starting(),
          RuntimeState::foreignBridge("/s.sock"), RuntimeState::detached("/gone"),
          RuntimeState::degraded({{"bridge", "10.88.0.0/16"}}), RuntimeState::running()}) {
        SCOPED_TRACE(state.title());
        ModelHarness model(state);
        QWidget sidebar;
        sidebar.setFixedWidth(196);
        auto* panel = new SidebarRuntimePanel(*model, &sidebar);
        panel->setGeometry(0, 0, 196, panel->sizeHint().height());
        sidebar.resize(196, panel->height());
        sidebar.show();
        test::drainEvents();
        const QString shown = panel->label()->displayedText().replace(u'\n', u' ');
        EXPECT_EQ(shown, panel->footerLabel());
        const QRect label(panel->label()->mapTo(panel, QPoint(0, 0)), panel->label()->size());
        EXPECT_TRUE(panel->rect().contains(label));
        if (panel->button()->isVisible()) {
            const QRect button(panel->button()->mapTo(panel, QPoint(0, 0)),
                               panel->button()->size());
            EXPECT_TRUE(panel->rect().contains(button));
            EXPECT_FALSE(button.intersects(label));
        }
    }
}

// A desktop without a file browser shows nothing for "Reveal Runtime Log": the panel then says
// where the log is, in a text that can be copied.
TEST(SidebarRuntimePanelTest, RevealingTheLogWhereNothingCanShowItSaysWhereItIs) {
    for (const bool canReveal : {true, false}) {
        test::RuntimeHarness model;
        model.workspace.reveals = canReveal;
        SidebarRuntimePanel panel(*model);
        menuTitles(panel.runtimeMenu());
        menuAction(panel.runtimeMenu(), "Reveal Runtime Log")->trigger();
        test::drainEvents();
        EXPECT_EQ(model.workspace.revealedFiles,
                  QStringList{QString::fromStdString(model.logPath())});
        auto* notice = panel.findChild<QMessageBox*>("runtimeLogNotice");
        EXPECT_EQ(notice != nullptr, !canReveal);
        if (notice != nullptr) {
            EXPECT_TRUE(notice->text().endsWith(QString::fromStdString(model.logPath())));
            EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        }
    }
}

// While our own restart runs, the probes find the socket held by another program or silent:
// that is our doing, and the panel shows the restart's own progress, not a foreign bridge.
TEST(SidebarRuntimePanelTest, OurOwnRestartShowsItsProgressNotAForeignBridge) {
    test::RuntimeHarness model;
    model.service.currentStatus = LoginAgentStatus::enabled;
    model.engineUp();
    std::atomic<bool> stopping{false};
    std::atomic<bool> letGo{false};
    model.commands.setScript([&](const std::string& path, const std::vector<std::string>& args) {
        if (args == std::vector<std::string>{"system", "stop"}) {
            stopping = true;
            while (!letGo) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (path.find("lsof") != std::string::npos) {
            return ProcessRunner::Result{0, "p4242\nn" + args.back() + "\n"};
        } else if (path.find("/ps") != std::string::npos) {
            return ProcessRunner::Result{0, " 4242 /opt/other/bridge\n"};
        }
        return ProcessRunner::Result{};
    });
    model->setRuntimeState(RuntimeState::running());
    SidebarRuntimePanel panel(*model);
    auto restart = model->restartRuntime();
    ASSERT_TRUE(test::runUntil([&] { return stopping.load(); }));
    test::drainEvents();
    const QString step = QString::fromUtf8("Stopping Apple Container\u2026");
    ASSERT_EQ(model->runtimeMessage(), step.toStdString());

    ASSERT_TRUE(test::finish(model->probeRuntime()));
    ASSERT_NE(model->runtimeState().kind(), RuntimeState::Kind::foreignBridge);
    EXPECT_EQ(panel.label()->text(), step);
    EXPECT_FALSE(panel.indicatorColor().isValid()) << "the progress indicator, not the yellow dot";
    EXPECT_FALSE(panel.footerHelp().contains("Another Docker bridge"));
    EXPECT_EQ(panel.footerHelp().split('\n').value(1), step);
    EXPECT_FALSE(panel.button()->isEnabled());

    model.engineDown();
    ASSERT_TRUE(test::finish(model->probeRuntime()));
    ASSERT_EQ(model->runtimeState().kind(), RuntimeState::Kind::offline);
    EXPECT_EQ(panel.label()->text(), step);
    EXPECT_FALSE(panel.indicatorColor().isValid());
    EXPECT_FALSE(panel.footerHelp().contains("not responding"));

    model.engineUp();
    model.socketHeldBy(model.bridgePath());
    letGo = true;
    while (!restart.isReady() && model.step()) {
    }
    ASSERT_TRUE(restart.isReady());
    EXPECT_EQ(panel.label()->text(), "Engine running · 1.2.2");
    EXPECT_EQ(panel.indicatorColor(), QColor(52, 199, 89));
}

// A stop the user chose is no alarm: while it runs the panel shows its lines, and afterwards the
// runtime reads as stopped, not as a socket that fails to respond.
TEST(SidebarRuntimePanelTest, AfterOurStopThePanelSaysStoppedNotUnresponsive) {
    test::RuntimeHarness model;
    model.engineDown();
    model->setRuntimeState(RuntimeState::running());
    SidebarRuntimePanel panel(*model);
    QStringList labelsWhileStopping;
    QStringList tooltips;
    const auto record = [&] {
        if (model->isRestarting()) {
            labelsWhileStopping << panel.label()->text();
        }
        tooltips << panel.footerHelp();
    };
    for (auto signal :
         {&RuntimeViewModel::runtimeStateChanged, &RuntimeViewModel::runtimeMessageChanged}) {
        QObject::connect(model.model.get(), signal, record);
    }
    ASSERT_TRUE(test::finish(model->stopRuntime()));
    labelsWhileStopping.removeDuplicates();
    EXPECT_EQ(labelsWhileStopping, (QStringList{QString::fromUtf8("Stopping Docker bridge\u2026"),
                                                "Docker bridge stopped."}));
    EXPECT_FALSE(tooltips.join('\n').contains("not responding"));
    EXPECT_EQ(panel.label()->text(), "Runtime unavailable");
    EXPECT_EQ(panel.footerHelp().split('\n').value(1), "Docker bridge stopped.");
    EXPECT_EQ(panel.buttonTitle(), "Start");
    EXPECT_TRUE(panel.button()->isEnabled());
}

TEST(SidebarRuntimePanelTest, Screenshots) {
    for (const auto& [name, state] :
         {std::pair{"runtime-panel-offline", RuntimeState::offline("down")},
          std::pair{"runtime-panel-foreign-bridge", RuntimeState::foreignBridge("/s.sock")},
          std::pair{"runtime-panel-running", RuntimeState::running()}}) {
        ModelHarness model(state);
        SidebarRuntimePanel panel(*model);
        for (const test::Palette palette : {test::Palette::dark, test::Palette::light}) {
            test::applyPalette(&panel, palette);
            const QSize size(196, panel.sizeHint().height());
            EXPECT_FALSE(test::isBlank(test::writeScreenshot(&panel, name, palette, size)));
        }
    }
}

} // namespace
} // namespace tidewell
