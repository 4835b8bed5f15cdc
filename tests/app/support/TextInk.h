#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdlib>
#include <map>
#include <optional>
#include <utility>

namespace tidewell::test {

// The first and last column of `widget` in which its window, as drawn, shows anything other than
// the colour most of the widget shows (its background) between the widget's rows `top`
// and `bottom`; none when nothing is drawn there. Tells where a line of text really sits,
// whatever laid it out; the window is drawn whole so that the text is seen on what lies under it.
inline std::optional<std::pair<int, int>> inkColumns(QWidget* widget, int top, int bottom) {
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    const QImage image = window->grab().toImage().copy(area);
    // The background is the colour most of the area shows: text covers only a little of it.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = 0;
    for (const auto& [colour, count] : counts) {
        if (count > most) {
            background = colour;
            most = count;
        }
    }
    const auto differs = [background](QRgb pixel) {
        return std::abs(qRed(pixel) - qRed(background)) +
                   std::abs(qGreen(pixel) - qGreen(background)) +
                   std::abs(qBlue(pixel) - qBlue(background)) +
                   std::abs(qAlpha(pixel) - qAlpha(background)) >
               60;
    };
    std::optional<std::pair<int, int>> span;
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!differs(image.pixel(x, y))) {
                continue;
            }
            if (!span) {
                span = std::make_pair(x, x);
            }
            span->first = std::min(span->first, x);
            span->second = std::max(span->second, x);
        }
    }
    return span;
}

} // namespace tidewell::test
