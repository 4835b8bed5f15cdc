#pragma once

#include "CardBackground.h"

class QLabel;

namespace tidewell {

class WrappingTextView;

// The text output of the last command, white on near-black in both appearances; the output is
// monospaced and can be selected and copied. A command prints what it likes (a line of 16 KiB
// without a space, megabytes in all): the output wraps inside long words and is at most a few
// hundred points high, scrolling past that.
class OutputCard : public CardBackground {
    Q_OBJECT

public:
    OutputCard(const QString& title, const QString& output, QWidget* parent = nullptr);

    void setOutput(const QString& output);
    QLabel* titleLabel() const { return title_; }
    WrappingTextView* outputView() const { return output_; }

    // The most height the output takes before it scrolls.
    static constexpr int mostOutputHeight = 400;

private:
    QLabel* title_;
    WrappingTextView* output_;
};

} // namespace tidewell
