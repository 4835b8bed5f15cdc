#include "RelativeAge.h"

#include "DisplayText.h"

#include <QLocale>
#include <memory>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace tidewell {
namespace {

QString fromIcu(const icu::UnicodeString& text) {
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

RelativeAge::RelativeAge()
    : RelativeAge([] { return std::chrono::system_clock::now(); }, userLocaleName()) {}

RelativeAge::RelativeAge(Now now, QString localeName)
    : now_(std::move(now)), localeName_(std::move(localeName)) {}

QString RelativeAge::userLocaleName() {
    const QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C) {
        return QStringLiteral("en_US");
    }
    return locale.name();
}

QString RelativeAge::format(std::optional<std::int64_t> secondsSinceEpoch) const {
    if (!secondsSinceEpoch || *secondsSinceEpoch <= 0) {
        return dash;
    }
    const icu::Locale locale(localeName_.toStdString().c_str());
    UErrorCode status = U_ZERO_ERROR;
    // Differences are counted on one fixed zone, so a daylight-saving change in between
    // never shifts a day or an hour.
    std::unique_ptr<icu::Calendar> calendar(
        icu::Calendar::createInstance(icu::TimeZone::getGMT()->clone(), locale, status));
    if (U_FAILURE(status)) {
        return dash;
    }
    const double now = static_cast<double>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now_().time_since_epoch()).count());
    const double then = static_cast<double>(*secondsSinceEpoch) * 1000.0;
    const bool past = then <= now;
    calendar->setTime(past ? then : now, status);
    const double target = past ? now : then;

    struct Unit {
        UCalendarDateFields field;
        URelativeDateTimeUnit unit;
    };
    const Unit units[] = {
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},         {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK}, {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},  {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    };
    double offset = 0;
    URelativeDateTimeUnit chosen = UDAT_REL_UNIT_SECOND;
    for (const Unit& unit : units) {
        // Advances the calendar by the whole units that fit, so the next unit counts the rest.
        const int32_t count = calendar->fieldDifference(target, unit.field, status);
        if (U_FAILURE(status)) {
            return dash;
        }
        if (count != 0) {
            offset = past ? -count : count;
            chosen = unit.unit;
            break;
        }
    }

    icu::RelativeDateTimeFormatter formatter(locale, nullptr, UDAT_STYLE_LONG,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status)) {
        return dash;
    }
    icu::UnicodeString text;
    // The named form: the locale's words for yesterday, last week, now, where it has them.
    formatter.format(offset, chosen, text, status);
    if (U_FAILURE(status)) {
        return dash;
    }
    return fromIcu(text);
}

} // namespace tidewell
