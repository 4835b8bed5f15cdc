#include "app/shell/AppTheme.h"

#include "app/shell/AppThemeInjector.h"
#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

using test::drainEvents;

struct Expected {
    const char* role;
    QColor AppTheme::*member;
    int red, green, blue;
    double opacity;
};

void expectPalette(const AppTheme& theme, const std::vector<Expected>& table) {
    ASSERT_EQ(table.size(), 13u);
    for (const Expected& e : table) {
        const QColor& colour = theme.*(e.member);
        EXPECT_NEAR(colour.redF() * 255, e.red, 1e-3) << e.role;
        EXPECT_NEAR(colour.greenF() * 255, e.green, 1e-3) << e.role;
        EXPECT_NEAR(colour.blueF() * 255, e.blue, 1e-3) << e.role;
        EXPECT_NEAR(colour.alphaF(), e.opacity, 1e-4) << e.role;
    }
}

TEST(AppThemeTest, DarkPaletteHoldsItsThirteenRoles) {
    expectPalette(AppTheme::dark(),
                  {
                      {"windowBackground", &AppTheme::windowBackground, 30, 30, 30, 1},
                      {"sidebarBackground", &AppTheme::sidebarBackground, 38, 38, 40, 1},
                      {"headerBackground", &AppTheme::headerBackground, 30, 30, 30, 1},
                      {"searchFill", &AppTheme::searchFill, 26, 26, 28, 1},
                      {"hairline", &AppTheme::hairline, 255, 255, 255, 0.07},
                      {"textPrimary", &AppTheme::textPrimary, 235, 235, 245, 1},
                      {"textSecondary", &AppTheme::textSecondary, 235, 235, 245, 0.6},
                      {"textTertiary", &AppTheme::textTertiary, 235, 235, 245, 0.35},
                      {"accent", &AppTheme::accent, 10, 132, 255, 1},
                      {"accentTop", &AppTheme::accentTop, 10, 140, 255, 1},
                      {"accentBottom", &AppTheme::accentBottom, 10, 114, 224, 1},
                      {"rowHover", &AppTheme::rowHover, 255, 255, 255, 0.06},
                      {"destructive", &AppTheme::destructive, 255, 143, 136, 1},
                  });
}

TEST(AppThemeTest, LightPaletteHoldsItsThirteenRoles) {
    expectPalette(AppTheme::light(),
                  {
                      {"windowBackground", &AppTheme::windowBackground, 245, 245, 247, 1},
                      {"sidebarBackground", &AppTheme::sidebarBackground, 236, 236, 238, 1},
                      {"headerBackground", &AppTheme::headerBackground, 245, 245, 247, 1},
                      {"searchFill", &AppTheme::searchFill, 255, 255, 255, 1},
                      {"hairline", &AppTheme::hairline, 0, 0, 0, 0.08},
                      {"textPrimary", &AppTheme::textPrimary, 29, 29, 31, 1},
                      {"textSecondary", &AppTheme::textSecondary, 29, 29, 31, 0.55},
                      {"textTertiary", &AppTheme::textTertiary, 29, 29, 31, 0.35},
                      {"accent", &AppTheme::accent, 10, 132, 255, 1},
                      {"accentTop", &AppTheme::accentTop, 10, 140, 255, 1},
                      {"accentBottom", &AppTheme::accentBottom, 10, 114, 224, 1},
                      {"rowHover", &AppTheme::rowHover, 0, 0, 0, 0.05},
                      {"destructive", &AppTheme::destructive, 215, 0, 21, 1},
                  });
}

TEST(AppThemeTest, PalettesCompareRoleByRole) {
    EXPECT_EQ(AppTheme::dark(), AppTheme::dark());
    EXPECT_EQ(AppTheme::light(), AppTheme::light());
    EXPECT_NE(AppTheme::dark(), AppTheme::light());
    AppTheme almostDark = AppTheme::dark();
    almostDark.destructive = AppTheme::light().destructive;
    EXPECT_NE(almostDark, AppTheme::dark());
}

QPalette darkSystemPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    return palette;
}

QPalette lightSystemPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    palette.setColor(QPalette::Base, QColor(255, 255, 255));
    palette.setColor(QPalette::Text, QColor(20, 20, 20));
    return palette;
}

// Sets the system appearance for one test and puts the previous one back.
class SystemAppearance {
public:
    explicit SystemAppearance(const QPalette& palette) : previous_(QApplication::palette()) {
        QApplication::setPalette(palette);
        drainEvents();
    }
    ~SystemAppearance() {
        QApplication::setPalette(previous_);
        drainEvents();
    }
    void change(const QPalette& palette) {
        QApplication::setPalette(palette);
        drainEvents();
    }

private:
    QPalette previous_;
};

TEST(AppThemeTest, AppearanceIsReadFromThePalette) {
    EXPECT_TRUE(AppThemeInjector::isDarkAppearance(darkSystemPalette()));
    EXPECT_FALSE(AppThemeInjector::isDarkAppearance(lightSystemPalette()));
}

TEST(AppThemeTest, OutsideTheThemedAreaTheDarkPaletteHoldsWhateverTheAppearance) {
    SystemAppearance appearance(lightSystemPalette());
    QWidget window;
    auto* themedArea = new QWidget(&window);
    AppThemeInjector::apply(themedArea);
    auto* inside = new QWidget(themedArea);
    auto* outside = new QWidget(&window);

    EXPECT_EQ(AppTheme::of(inside), AppTheme::light());
    EXPECT_EQ(AppTheme::of(outside), AppTheme::dark());
    EXPECT_EQ(AppTheme::of(&window), AppTheme::dark());
    QWidget alone;
    EXPECT_EQ(AppTheme::of(&alone), AppTheme::dark());
}

TEST(AppThemeTest, ThemedViewsFollowTheAppearanceWhenItChanges) {
    SystemAppearance appearance(lightSystemPalette());
    QWidget window;
    AppThemeInjector::apply(&window);
    auto* row = new QWidget(&window);
    std::vector<AppTheme> seen;
    AppTheme::bind(row, [&seen](const AppTheme& theme) { seen.push_back(theme); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen.back(), AppTheme::light());
    EXPECT_EQ(AppTheme::of(row).searchFill, QColor(Qt::white));

    appearance.change(darkSystemPalette());
    EXPECT_EQ(AppTheme::of(row), AppTheme::dark());
    EXPECT_EQ(seen.back(), AppTheme::dark());

    appearance.change(lightSystemPalette());
    EXPECT_EQ(seen.back(), AppTheme::light());
}

TEST(AppThemeTest, AViewMovedIntoTheThemedAreaReadsItsPalette) {
    SystemAppearance appearance(lightSystemPalette());
    QWidget window;
    AppThemeInjector::apply(&window);
    QWidget elsewhere;
    auto* holder = new QWidget(&elsewhere);
    auto* row = new QWidget(holder);
    AppTheme seen;
    AppTheme::bind(row, [&seen](const AppTheme& theme) { seen = theme; });
    EXPECT_EQ(seen, AppTheme::dark());

    holder->setParent(&window);
    window.show();
    holder->show();
    drainEvents();
    EXPECT_EQ(seen, AppTheme::light());
}

} // namespace
} // namespace tidewell
