#include "app/shell/Lucide.h"

#include "app/shell/LucideBundle.h"
#include "app/shell/LucideIcon.h"
#include "app/shell/LucideLabel.h"
#include "app/shell/AppBundle.h"
#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"
#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

namespace fs = std::filesystem;

const char* squareSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"
  viewBox="0 0 24 24"><rect x="0" y="0" width="24" height="24" fill="red"/></svg>)";

void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << contents;
}

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(LucideTest, RawValuesAreTheFileStems) {
    ASSERT_EQ(lucide::allCases().size(), 29u);
    EXPECT_EQ(lucide::rawValue(Lucide::trash), "trash-2");
    EXPECT_EQ(lucide::rawValue(Lucide::close), "x");
    EXPECT_EQ(lucide::rawValue(Lucide::circleQuestion), "circle-question-mark");
    EXPECT_EQ(lucide::rawValue(Lucide::loader), "loader-circle");
    QSet<QString> stems;
    for (Lucide icon : lucide::allCases()) {
        EXPECT_EQ(lucide::fromRawValue(lucide::rawValue(icon)), icon);
        stems.insert(lucide::rawValue(icon));
        EXPECT_EQ(qHash(icon), qHash(lucide::rawValue(icon)));
    }
    EXPECT_EQ(stems.size(), 29);
}

TEST(LucideTest, RawValueLookupIsExact) {
    EXPECT_EQ(lucide::fromRawValue("trash-2"), Lucide::trash);
    EXPECT_EQ(lucide::fromRawValue("x"), Lucide::close);
    for (const char* text : {"trash", "close", "X", " x", "x ", ""}) {
        EXPECT_EQ(lucide::fromRawValue(text), std::nullopt) << text;
    }
}

TEST(LucideTest, AppBundleIsTheAppFolderHoldingTheProgram) {
    for (const char* folder : {"MacOS", "Helpers"}) {
        AppBundle bundle = AppBundle::forExecutable(
            QStringLiteral("/opt/Tidewell.app/Contents/%1/TidewellApp").arg(folder));
        EXPECT_EQ(bundle.bundleFolder, "/opt/Tidewell.app");
        EXPECT_EQ(bundle.resourceFolder, "/opt/Tidewell.app/Contents/Resources");
    }
    AppBundle loose = AppBundle::forExecutable("/build/bin/app_shell_tests");
    EXPECT_EQ(loose.bundleFolder, "/build/bin");
    EXPECT_EQ(loose.resourceFolder, "/build/bin");
}

// A bundle layout in a temporary folder: Tidewell.app with its resource bundle.
class IconBundleFixture : public ::testing::Test {
protected:
    fs::path app() const { return root_ / "Tidewell.app"; }
    fs::path resourceBundle() const {
        return app() / "Contents/Resources/Tidewell_TidewellApp.bundle";
    }
    AppBundle mainBundle() const {
        return AppBundle::forExecutable(q(app() / "Contents/MacOS/TidewellApp"));
    }

    testing::TemporaryDirectory root_;
};

TEST_F(IconBundleFixture, LooksInTheLucideFolderThenInTheBundleRoot) {
    writeFile(resourceBundle() / "Lucide/x.svg", squareSvg);
    writeFile(resourceBundle() / "plus.svg", squareSvg);
    writeFile(resourceBundle() / "Lucide/info.svg", "not an image");
    LucideBundle bundle(mainBundle(), "");

    EXPECT_EQ(bundle.iconFile(Lucide::close), q(resourceBundle() / "Lucide/x.svg"));
    EXPECT_EQ(bundle.iconFile(Lucide::plus), q(resourceBundle() / "plus.svg"));
    EXPECT_FALSE(bundle.templateImage(Lucide::close).isBlank());
    EXPECT_FALSE(bundle.templateImage(Lucide::plus).isBlank());

    for (Lucide missing : {Lucide::trash, Lucide::info}) {
        TemplateImage image = bundle.templateImage(missing);
        EXPECT_TRUE(image.isBlank());
        EXPECT_EQ(image.size(), QSizeF(24, 24));
    }
}

TEST_F(IconBundleFixture, FallsBackToTheAccessorBesideTheBundleThenTheBuildLocation) {
    const fs::path besideApp = app() / "Tidewell_TidewellApp.bundle";
    const fs::path built = root_ / "build/Tidewell_TidewellApp.bundle";
    writeFile(built / "Lucide/x.svg", squareSvg);

    LucideBundle onlyBuilt(mainBundle(), q(built));
    EXPECT_EQ(onlyBuilt.stagedResourceBundle(mainBundle().resourceFolder), std::nullopt);
    EXPECT_EQ(onlyBuilt.resolvedBundle(), q(built));

    writeFile(besideApp / "Lucide/x.svg", squareSvg);
    LucideBundle beside(mainBundle(), q(built));
    EXPECT_EQ(beside.resolvedBundle(), q(besideApp));

    writeFile(resourceBundle() / "Lucide/x.svg", squareSvg);
    EXPECT_EQ(beside.resolvedBundle(), q(resourceBundle()));
    EXPECT_EQ(LucideBundle::stagedResourceBundle(std::nullopt), std::nullopt);
}

TEST_F(IconBundleFixture, WithoutAnyBundleEveryIconIsBlank) {
    LucideBundle bundle(mainBundle(), q(root_ / "nowhere"));
    EXPECT_EQ(bundle.resolvedBundle(), std::nullopt);
    EXPECT_TRUE(bundle.templateImage(Lucide::activity).isBlank());
    EXPECT_EQ(bundle.moduleBundleFailure(), "could not load resource bundle: from " +
                                                q(app() / "Tidewell_TidewellApp.bundle") + " or " +
                                                q(root_ / "nowhere"));
}

TEST(LucideTest, TheBuildStagesAllIconsWithTheirLicence) {
    const QString app = QStringLiteral(TIDEWELL_BINARY_DIR "/Tidewell.app");
    LucideBundle bundle(AppBundle::forExecutable(app + "/Contents/MacOS/TidewellApp"), "");
    ASSERT_EQ(bundle.resolvedBundle(), app + "/Contents/Resources/Tidewell_TidewellApp.bundle");
    for (Lucide icon : lucide::allCases()) {
        const auto file = bundle.iconFile(icon);
        ASSERT_TRUE(file.has_value()) << lucide::rawValue(icon).toStdString();
        EXPECT_TRUE(file->endsWith("/Lucide/" + lucide::rawValue(icon) + ".svg"));
        EXPECT_FALSE(bundle.templateImage(icon).isBlank()) << lucide::rawValue(icon).toStdString();
    }
    EXPECT_TRUE(QFile::exists(*bundle.resolvedBundle() + "/Lucide/LICENSE"));
}

// Renders `widget` on a transparent image and returns the bounding box of its drawn pixels.
QRect drawnArea(QWidget& widget, QImage* out = nullptr) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    if (out != nullptr) {
        *out = image;
    }
    return area;
}

TEST_F(IconBundleFixture, AnIconFitsItsFrameCentredAndTakesTheForegroundColour) {
    writeFile(resourceBundle() / "Lucide/square.svg", squareSvg);
    QWidget holder;
    LucideBundle::write(&holder, std::make_shared<const LucideBundle>(mainBundle(), ""));
    auto* icon = new LucideIcon(Lucide::square, &holder);
    icon->setFixedSize(20, 12);
    QPalette palette = icon->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    icon->setPalette(palette);

    EXPECT_EQ(icon->iconRect(), QRectF(4, 0, 12, 12));
    QImage image;
    EXPECT_EQ(drawnArea(*icon, &image), QRect(4, 0, 12, 12));
    // The file fills its square with red; the icon draws only its shape, in the foreground.
    EXPECT_EQ(image.pixelColor(10, 6), QColor(0, 0, 255));

    icon->setColor(QColor(0, 255, 0));
    drawnArea(*icon, &image);
    EXPECT_EQ(image.pixelColor(10, 6), QColor(0, 255, 0));
}

TEST_F(IconBundleFixture, AMissingIconKeepsItsFrameAndDrawsNothing) {
    QWidget holder;
    LucideBundle::write(&holder, std::make_shared<const LucideBundle>(mainBundle(), ""));
    auto* icon = new LucideIcon(Lucide::trash, &holder);
    icon->setFixedSize(24, 24);
    EXPECT_EQ(icon->iconRect(), QRectF(0, 0, 24, 24));
    EXPECT_TRUE(drawnArea(*icon).isEmpty());
}

TEST(LucideTest, ALabelDrawsItsIconThirteenSquareWhateverTheFont) {
    LucideLabel label("<b>web</b>", Lucide::container);
    QFont big = label.font();
    big.setPixelSize(40);
    label.setFont(big);
    label.adjustSize();
    label.show();
    test::drainEvents();
    EXPECT_EQ(label.iconView()->size(), QSize(13, 13));
    EXPECT_EQ(label.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(label.title(), "<b>web</b>");
    EXPECT_LT(label.iconView()->x(), label.titleLabel()->x());
}

} // namespace
} // namespace tidewell
