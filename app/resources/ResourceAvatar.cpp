#include "ResourceAvatar.h"

#include "app/shell/AppTheme.h"
#include "app/shell/TextStyle.h"

#include <QPainter>
#include <QTextBoundaryFinder>

namespace tidewell {
namespace {

// The text's user-perceived characters (grapheme clusters).
QStringList characters(const QString& text) {
    QStringList result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        if (end > start) {
            result.append(text.mid(start, end - start));
        }
        start = end;
    }
    return result;
}

bool isLetter(const QString& character) {
    const char32_t first = character.toUcs4().value(0);
    return QChar::isLetter(first);
}

} // namespace

ResourceAvatar::ResourceAvatar(const QString& text, const QColor& tint, bool isOn, QWidget* parent)
    : QWidget(parent), text_(text), tint_(tint), isOn_(isOn) {
    setFixedSize(27, 27);
    AppTheme::bind(this, [this](const AppTheme&) { update(); });
}

QString ResourceAvatar::initials(const QString& text) {
    const QStringList all = characters(text);
    QStringList letters;
    for (const QString& character : all) {
        if (isLetter(character)) {
            letters.append(character);
        }
    }
    const QStringList& source = letters.size() >= 2 ? letters : all;
    return source.mid(0, 2).join(QString()).toLower();
}

void ResourceAvatar::setOn(bool isOn) {
    isOn_ = isOn;
    update();
}

void ResourceAvatar::setSelected(bool selected) {
    selected_ = selected;
    update();
}

QColor ResourceAvatar::textColor() const {
    if (selected_) {
        return Qt::white;
    }
    return isOn_ ? tint_ : AppTheme::of(this).textSecondary;
}

QColor ResourceAvatar::fillColor() const {
    const QColor base = selected_ ? QColor(Qt::white) : isOn_ ? tint_ : QColor(Qt::gray);
    return TextStyle::withOpacity(base, base.alphaF() * 0.22);
}

void ResourceAvatar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(TextStyle::continuousRoundedRect(QRectF(rect()), 7), fillColor());
    painter.setFont(TextStyle::monospaced(11, TextStyle::Weight::semibold));
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text_);
}

} // namespace tidewell
