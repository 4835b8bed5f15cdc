#include "app/resources/LazyRowList.h"

#include "app/support/EventLoop.h"
#include "app/support/QtPrinting.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace tidewell {
namespace {

// A list of labels over a vector of texts, counting what it builds and refreshes.
class ListFixture : public ::testing::Test {
protected:
    ListFixture()
        : list(20, {[this](int index) {
                        ++made;
                        auto* label = new QLabel(texts.at(static_cast<std::size_t>(index)));
                        return label;
                    },
                    [this](QWidget* row, int index) {
                        ++refreshed;
                        const QString& text = texts.at(static_cast<std::size_t>(index));
                        if (text.startsWith("rebuild")) {
                            return false;
                        }
                        static_cast<QLabel*>(row)->setText(text);
                        return true;
                    }}) {
        list.resize(200, 100);
        list.show();
    }

    void setTexts(std::vector<QString> values, std::vector<QString> keys = {}) {
        texts = std::move(values);
        list.setKeys(keys.empty() ? texts : std::move(keys));
        settle();
    }

    // Rows let go are deleted once the event loop gets to them.
    static void settle() {
        test::drainEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static std::vector<QString> numbered(int count) {
        std::vector<QString> values;
        for (int i = 0; i < count; ++i) {
            values.push_back(QString("row %1").arg(i));
        }
        return values;
    }

    std::vector<QString> texts;
    int made = 0;
    int refreshed = 0;
    LazyRowList list;
};

TEST_F(ListFixture, BuildsOnlyTheRowsNearTheViewAndFollowsScrollingAndResizing) {
    setTexts(numbered(1000));
    // 100 high: 5 rows in view and a few either side, never the thousand.
    EXPECT_LT(list.builtRowCount(), 30);
    ASSERT_NE(list.builtRow("row 0"), nullptr);
    EXPECT_EQ(list.builtRow("row 0")->geometry(), QRect(0, 0, list.viewport()->width(), 20));
    EXPECT_EQ(list.builtRow("row 900"), nullptr);

    // Taller, same width: the rows now in view are built.
    list.resize(200, 900);
    test::drainEvents();
    ASSERT_NE(list.builtRow("row 40"), nullptr);
    EXPECT_TRUE(list.builtRow("row 40")->isVisible());

    // Scrolled to the end: the rows there are built, those far above are let go.
    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    test::drainEvents();
    ASSERT_NE(list.builtRow("row 999"), nullptr);
    EXPECT_EQ(list.builtRow("row 999")->y(), 999 * 20);
    EXPECT_EQ(list.builtRow("row 0"), nullptr);
    EXPECT_LT(list.builtRowCount(), 70);

    // Asked for by key, a row far away is scrolled into view and built.
    QWidget* shown = list.showRow("row 10");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(static_cast<QLabel*>(shown)->text(), "row 10");
    EXPECT_EQ(list.showRow("absent"), nullptr);
}

TEST_F(ListFixture, NewKeysKeepTheRowsThatStayAndLetTheOthersGo) {
    setTexts({"a", "b", "c"});
    QPointer<QWidget> a = list.builtRow("a");
    QPointer<QWidget> b = list.builtRow("b");
    QPointer<QWidget> c = list.builtRow("c");
    ASSERT_TRUE(a && b && c);
    made = 0;

    // "b" changed its text in place, "c" went, "d" came, the order changed.
    texts = {"d", "b2", "a"};
    list.setKeys({"d", "b", "a"});
    settle();
    EXPECT_EQ(list.builtRow("a"), a.data());
    EXPECT_EQ(list.builtRow("b"), b.data());
    EXPECT_EQ(static_cast<QLabel*>(b.data())->text(), "b2");
    EXPECT_EQ(a->y(), 40);
    EXPECT_TRUE(c.isNull());
    EXPECT_EQ(made, 1);

    // A row that cannot show its record any more is built again.
    texts = {"d", "rebuild b", "a"};
    list.setKeys({"d", "b", "a"});
    settle();
    EXPECT_TRUE(b.isNull());
    ASSERT_NE(list.builtRow("b"), nullptr);
    EXPECT_EQ(static_cast<QLabel*>(list.builtRow("b"))->text(), "rebuild b");

    setTexts({});
    EXPECT_EQ(list.builtRowCount(), 0);
    EXPECT_TRUE(a.isNull());
}

TEST_F(ListFixture, AKeyListedTwiceGetsARowOfItsOwn) {
    setTexts({"first", "second"}, {"same", "same"});
    EXPECT_EQ(list.builtRowCount(), 2);
    EXPECT_EQ(static_cast<QLabel*>(list.builtRow("same"))->text(), "first");
    EXPECT_EQ(list.keys().size(), 2u);
    EXPECT_NE(list.keys()[0], list.keys()[1]);
}

} // namespace
} // namespace tidewell
