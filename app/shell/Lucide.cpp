#include "Lucide.h"

#include <QHash>

namespace tidewell {
namespace {

struct Entry {
    Lucide icon;
    const char* rawValue;
};

constexpr std::array<Entry, 29> entries{{
    {Lucide::activity, "activity"},
    {Lucide::arrowRight, "arrow-right"},
    {Lucide::chevronDown, "chevron-down"},
    {Lucide::chevronRight, "chevron-right"},
    {Lucide::circleCheck, "circle-check"},
    {Lucide::circleMinus, "circle-minus"},
    {Lucide::circlePlay, "circle-play"},
    {Lucide::circleQuestion, "circle-question-mark"},
    {Lucide::container, "container"},
    {Lucide::database, "database"},
    {Lucide::download, "download"},
    {Lucide::ellipsis, "ellipsis"},
    {Lucide::fileQuestion, "file-question-mark"},
    {Lucide::hardDrive, "hard-drive"},
    {Lucide::info, "info"},
    {Lucide::layers, "layers"},
    {Lucide::loader, "loader-circle"},
    {Lucide::minus, "minus"},
    {Lucide::network, "network"},
    {Lucide::package, "package"},
    {Lucide::play, "play"},
    {Lucide::plus, "plus"},
    {Lucide::rotateCw, "rotate-cw"},
    {Lucide::scrollText, "scroll-text"},
    {Lucide::sparkles, "sparkles"},
    {Lucide::square, "square"},
    {Lucide::trash, "trash-2"},
    {Lucide::triangleAlert, "triangle-alert"},
    {Lucide::close, "x"},
}};

// rawValue indexes the table by the case's value, so the table must follow declaration order.
constexpr bool tableFollowsDeclarationOrder() {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (static_cast<std::size_t>(entries[i].icon) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableFollowsDeclarationOrder());

} // namespace

namespace lucide {

const std::array<Lucide, 29>& allCases() {
    static const std::array<Lucide, 29> cases = [] {
        std::array<Lucide, 29> result{};
        for (std::size_t i = 0; i < entries.size(); ++i) {
            result[i] = entries[i].icon;
        }
        return result;
    }();
    return cases;
}

QString rawValue(Lucide icon) {
    return QString::fromLatin1(entries[static_cast<std::size_t>(icon)].rawValue);
}

std::optional<Lucide> fromRawValue(const QString& rawValue) {
    for (const Entry& entry : entries) {
        if (rawValue == QLatin1String(entry.rawValue)) {
            return entry.icon;
        }
    }
    return std::nullopt;
}

} // namespace lucide

std::size_t qHash(Lucide icon, std::size_t seed) {
    return ::qHash(lucide::rawValue(icon), seed);
}

} // namespace tidewell
