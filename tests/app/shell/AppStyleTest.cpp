#include "app/shell/AppStyle.h"

#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QStyleFactory>
#include <QToolButton>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tidewell {
namespace {

// Whether this process has mapped a file whose path holds `part`.
bool mapped(const std::string& part) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Makes the application's style the one under test, and puts the earlier one back.
class ApplicationStyle {
public:
    ApplicationStyle() : before_(QApplication::style()->name()) {
        QApplication::setStyle(new AppStyle);
    }
    ~ApplicationStyle() { QApplication::setStyle(before_); }
    ApplicationStyle(const ApplicationStyle&) = delete;
    ApplicationStyle& operator=(const ApplicationStyle&) = delete;

private:
    QString before_;
};

QImage picture(const QIcon& icon) {
    return icon.pixmap(QSize(16, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST(AppStyleTest, AMenuBarReadsItsOverflowArrowOnlyWhenTheArrowIsDrawn) {
    const std::string imagePlugins = "/imageformats/";
    if (mapped(imagePlugins)) {
        GTEST_SKIP() << "an earlier test of this process already loaded the image plugins";
    }
    const ApplicationStyle style;
    QMenuBar bar;
    bar.addMenu(QStringLiteral("Tidewell"));
    EXPECT_FALSE(mapped(imagePlugins));

    auto* arrow = bar.findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
    ASSERT_NE(arrow, nullptr);
    ASSERT_FALSE(arrow->icon().isNull());
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const QImage expected =
        picture(fusion->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton));
    EXPECT_FALSE(expected.isNull());
    EXPECT_EQ(picture(arrow->icon()), expected);
}

TEST(AppStyleTest, EachDeferredArrowIsFusionsOwnAndOtherIconsAreUnchanged) {
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    AppStyle style;
    for (const auto which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
          QStyle::SP_TitleBarCloseButton, QStyle::SP_ArrowDown}) {
        SCOPED_TRACE(static_cast<int>(which));
        const QIcon ours = style.standardIcon(which);
        EXPECT_FALSE(ours.isNull());
        EXPECT_EQ(picture(ours), picture(fusion->standardIcon(which)));
    }
}

} // namespace
} // namespace tidewell
