/*
 * Turns a text for one column of the employee table into the value to store, or into a reason a
 * clerk can read. check_field first turns an empty text into null for every column, then branches
 * on the column's kind. Text is measured in characters, dates go through parse_clerk_date, and
 * areas and amounts go through host::Decimal, rescaled to decimal_scale places and held to twelve
 * digits in all. check_date_field stores a ready-made date directly in a date column, and sends
 * its ISO text through check_field for any other column.
 */
#include "app/field_check.h"

#include <charconv>
#include <cstdint>
#include <variant>

#include "app/schema.h"
#include "host/db/decimal.h"
#include "host/db/utf8.h"

namespace app {

namespace {

// Places before the point that NUMERIC(12, scale) holds.
int whole_digits(const ColumnDef& c) {
    // Areas (scale 4) get 8 places before the point and amounts (scale 2) get 10, which is what
    // the clerk's message states.
    return 12 - decimal_scale(c);
}

// Only spaces and tabs are stripped. A newline or any other blank is left, so the end-of-text
// check in parse_clerk_date refuses it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Reads 1 to `most` digits at `at`; nullopt when there is none or too many.
std::optional<unsigned> digits(std::string_view s, std::size_t& at, std::size_t most) {
    const std::size_t start = at;
    unsigned n = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        // A digit past `most` rejects the whole run instead of stopping there, so "19850-1-1"
        // fails rather than being read as year 1985 followed by "0".
        if (at - start == most) return std::nullopt;
        n = n * 10 + static_cast<unsigned>(s[at] - '0');
        ++at;
    }
    if (at == start) return std::nullopt;
    return n;
}

// Moves `at` past `what` only when the text at `at` starts with it; otherwise `at` is left
// unchanged.
bool skip(std::string_view s, std::size_t& at, std::string_view what) {
    if (s.substr(at).starts_with(what)) {
        at += what.size();
        return true;
    }
    return false;
}

}  // namespace

// Counts code points. `n` grows in the loop header after each decoded character, and `i` moves by
// that character's byte length, so "张三" counts 2 even though it takes 6 bytes.
std::optional<std::size_t> utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        const auto c = host::decode_utf8(s, i);
        // A NUL cannot be stored in a PostgreSQL text.
        if (!c || c->code == 0) return std::nullopt;
        i += c->length;
    }
    return n;
}

std::optional<host::Date> parse_clerk_date(std::string_view text) {
    const std::string_view s = trimmed(text);
    std::size_t at = 0;
    // The year has four digits, so that 85-3-7 is not taken for the year 85.
    const std::size_t year_start = at;
    const auto year = digits(s, at, 4);
    // Needs exactly four year digits; `digits` alone would also accept one to three.
    if (!year || at - year_start != 4) return std::nullopt;
    bool chinese = false;
    char sep = 0;
    // 年, 月 and 日 are multibyte UTF-8, so skip matches them as byte sequences.
    if (skip(s, at, "年")) {
        chinese = true;
    } else if (at < s.size() && (s[at] == '-' || s[at] == '/' || s[at] == '.')) {
        sep = s[at++];
    } else {
        return std::nullopt;
    }
    const auto month = digits(s, at, 2);
    if (!month) return std::nullopt;
    // In the dash, slash and dot forms the month must be followed by the same separator, so
    // 1985-3/7 is refused.
    if (chinese ? !skip(s, at, "月") : !(at < s.size() && s[at++] == sep)) return std::nullopt;
    const auto day = digits(s, at, 2);
    if (!day) return std::nullopt;
    // The closing 日 or 号 may be left out, so 1985年3月7 is also accepted.
    if (chinese && !skip(s, at, "日")) (void)skip(s, at, "号");
    if (at != s.size()) return std::nullopt;
    const host::Date d{static_cast<int>(*year), *month, *day};
    // ok() refuses a date the calendar lacks, such as 1985-02-30, even though each part parsed.
    if (!d.ok()) return std::nullopt;
    return d;
}

int decimal_scale(const ColumnDef& c) {
    return c.kind == ColumnKind::area ? 4 : 2;
}

std::optional<std::string> check_field(const ColumnDef& c, std::string_view text,
                                       host::db::Value& out) {
    const std::string field = "「" + std::string{c.name} + "」";
    if (text.empty()) {
        out = std::monostate{};
        return std::nullopt;
    }
    switch (c.kind) {
        case ColumnKind::text: {
            const auto n = utf8_length(text);
            if (!n) return field + "含有无法保存的字符";
            // The limit counts characters, not bytes: ten Chinese characters (30 bytes) fit a
            // column of length 10.
            if (*n > static_cast<std::size_t>(c.length))
                return field + "最多 " + std::to_string(c.length) + " 个字，现有 " +
                       std::to_string(*n) + " 个";
            out = std::string{text};
            return std::nullopt;
        }
        case ColumnKind::date: {
            const auto d = parse_clerk_date(text);
            if (!d) return field + "须为真实的日期，写作 YYYY-MM-DD（如 1985-03-07）";
            out = *d;
            return std::nullopt;
        }
        case ColumnKind::area:
        case ColumnKind::amount: {
            const std::string rule = field + "须为数字，最多 " + std::to_string(whole_digits(c)) +
                                     " 位整数和 " + std::to_string(decimal_scale(c)) + " 位小数";
            const auto parsed = host::Decimal::parse(text);
            if (!parsed) return rule;
            const auto d = parsed->rescaled(decimal_scale(c));
            if (!d) return rule;
            constexpr std::int64_t limit = 1'000'000'000'000;  // 10^12 units: 12 digits
            // The limit is on scaled units. At amount scale 2, 9999999999.99 is 999999999999 units
            // and passes, while 10000000000.00 reaches 10^12 and is refused.
            if (d->units() >= limit || d->units() <= -limit) return rule;
            out = *d;
            return std::nullopt;
        }
    }
    // Reached only for a kind that none of the cases above handle.
    return field + "无法保存";
}

std::optional<std::string> check_date_field(const ColumnDef& c, const host::Date& d,
                                            host::db::Value& out) {
    if (c.kind == ColumnKind::date) {
        if (!d.ok()) return "「" + std::string{c.name} + "」须为真实的日期";
        out = d;
        return std::nullopt;
    }
    // A non-date column gets the date as ISO text, so a text column still applies its length limit
    // to that text.
    return check_field(c, host::to_iso(d), out);
}

}  // namespace app
