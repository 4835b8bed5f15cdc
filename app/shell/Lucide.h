#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <optional>

namespace tidewell {

// The closed vocabulary of icons the window and the menu use. Each raw value is the stem of the
// icon's SVG file in the resource bundle; views name a case, never a file.
enum class Lucide {
    activity,
    arrowRight,
    chevronDown,
    chevronRight,
    circleCheck,
    circleMinus,
    circlePlay,
    circleQuestion,
    container,
    database,
    download,
    ellipsis,
    fileQuestion,
    hardDrive,
    info,
    layers,
    loader,
    minus,
    network,
    package,
    play,
    plus,
    rotateCw,
    scrollText,
    sparkles,
    square,
    trash,
    triangleAlert,
    close,
};

namespace lucide {

// Every case, in declaration order.
const std::array<Lucide, 29>& allCases();

// The file stem of the icon ("trash-2" for `trash`).
QString rawValue(Lucide icon);

// The case whose raw value is exactly `rawValue` (case-sensitive, untrimmed); none otherwise.
std::optional<Lucide> fromRawValue(const QString& rawValue);

} // namespace lucide

// A value hashes as its raw value.
std::size_t qHash(Lucide icon, std::size_t seed = 0);

} // namespace tidewell
