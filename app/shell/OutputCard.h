#pragma once

#include "CardBackground.h"

class QLabel;

namespace tidewell {

// The text output of the last command, white on near-black in both appearances; the output is
// monospaced and can be selected and copied.
class OutputCard : public CardBackground {
    Q_OBJECT

public:
    OutputCard(const QString& title, const QString& output, QWidget* parent = nullptr);

    void setOutput(const QString& output);
    QLabel* titleLabel() const { return title_; }
    QLabel* outputLabel() const { return output_; }

private:
    QLabel* title_;
    QLabel* output_;
};

} // namespace tidewell
