#pragma once

// The grid's column store (internal to the grid engine): one column's cells, typed.

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/grid/grid.h"

namespace host::grid {

constexpr std::uint32_t k_null_text = 0xFFFFFFFFu;
constexpr std::int32_t k_null_date = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t k_null_decimal = std::numeric_limits<std::int64_t>::min();

struct Grid::ColumnData {
    ColumnType type = ColumnType::string;
    int scale = 0;
    int length = 0;
    std::vector<std::uint32_t> text;  // offset into arena, or k_null_text
    std::string arena;                // entries: varint length, then the bytes
    std::vector<std::int32_t> days;
    std::vector<std::int64_t> units;

    [[nodiscard]] bool is_null(std::size_t r) const {
        switch (type) {
            case ColumnType::string:
                return text[r] == k_null_text;
            case ColumnType::date:
                return days[r] == k_null_date;
            case ColumnType::decimal:
                return units[r] == k_null_decimal;
        }
        return true;
    }

    [[nodiscard]] std::string_view str(std::size_t r) const { return entry(arena, text[r]); }

    // The text stored at `off` in an arena.
    [[nodiscard]] static std::string_view entry(const std::string& arena, std::uint32_t off) {
        if (off == k_null_text) return {};
        std::size_t p = off;
        std::size_t len = 0;
        int shift = 0;
        while (true) {
            const auto b = static_cast<unsigned char>(arena[p++]);
            len |= static_cast<std::size_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
            shift += 7;
        }
        return {arena.data() + p, len};
    }

    // Stores text at the end of the arena; false when the arena is full (4 GB).
    bool store(std::string_view s, std::uint32_t& off) {
        if (s.empty()) {
            off = 0;  // the arena starts with the empty entry
            return true;
        }
        if (arena.size() + s.size() + 5 >= k_null_text) return false;
        off = static_cast<std::uint32_t>(arena.size());
        std::size_t len = s.size();
        while (len >= 0x80) {
            arena += static_cast<char>((len & 0x7F) | 0x80);
            len >>= 7;
        }
        arena += static_cast<char>(len);
        arena.append(s);
        return true;
    }

    void insert_null(std::size_t at) {
        switch (type) {
            case ColumnType::string:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), k_null_text);
                break;
            case ColumnType::date:
                days.insert(days.begin() + static_cast<std::ptrdiff_t>(at), k_null_date);
                break;
            case ColumnType::decimal:
                units.insert(units.begin() + static_cast<std::ptrdiff_t>(at), k_null_decimal);
                break;
        }
    }

    void erase(std::size_t at) {
        switch (type) {
            case ColumnType::string:
                text.erase(text.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case ColumnType::date:
                days.erase(days.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case ColumnType::decimal:
                units.erase(units.begin() + static_cast<std::ptrdiff_t>(at));
                break;
        }
    }

    void clear() {
        text.clear();
        days.clear();
        units.clear();
        arena.assign(1, '\0');
    }

    void shrink() {
        text.shrink_to_fit();
        days.shrink_to_fit();
        units.shrink_to_fit();
        arena.shrink_to_fit();
    }

    [[nodiscard]] std::size_t bytes() const {
        return text.capacity() * sizeof(std::uint32_t) + days.capacity() * sizeof(std::int32_t) +
               units.capacity() * sizeof(std::int64_t) + arena.capacity();
    }

    template <class T>
    static void permute(std::vector<T>& v, const std::vector<std::uint32_t>& perm) {
        std::vector<T> out(v.size());
        for (std::size_t i = 0; i < perm.size(); ++i) out[i] = v[perm[i]];
        v.swap(out);
    }

    void apply(const std::vector<std::uint32_t>& perm) {
        switch (type) {
            case ColumnType::string:
                permute(text, perm);
                relay();
                break;
            case ColumnType::date:
                permute(days, perm);
                break;
            case ColumnType::decimal:
                permute(units, perm);
                break;
        }
    }

    // Lays the texts out again in row order (after a sort they lie all over the arena, and
    // every walk over the rows, a save or a scroll, would jump about the memory), dropping
    // texts no row refers to any more.
    void relay() {
        std::string fresh;
        fresh.reserve(arena.size());
        fresh.assign(1, '\0');
        std::swap(arena, fresh);
        constexpr std::size_t ahead = 16;
        for (std::size_t r = 0; r < text.size(); ++r) {
            if (r + ahead < text.size() && text[r + ahead] != k_null_text)
                __builtin_prefetch(fresh.data() + text[r + ahead]);
            const std::uint32_t off = text[r];
            if (off == k_null_text || off == 0) continue;
            store(entry(fresh, off), text[r]);  // never fails: the texts took this room before
        }
    }

    // Appends one value delivered by the database, converted to the column's type.
    // False when the text arena is full.
    bool append(const db::ValueView& v) {
        switch (type) {
            case ColumnType::string: {
                std::uint32_t off = k_null_text;
                bool ok = true;
                if (const auto* s = std::get_if<std::string_view>(&v)) {
                    ok = store(*s, off);
                } else if (!std::holds_alternative<std::monostate>(v)) {
                    ok = store(other_as_text(v), off);
                }
                text.push_back(off);
                return ok;
            }
            case ColumnType::date: {
                std::int32_t d = k_null_date;
                if (const auto* dt = std::get_if<Date>(&v)) {
                    d = static_cast<std::int32_t>(dt->days());
                } else if (const auto* s = std::get_if<std::string_view>(&v)) {
                    if (const auto p = parse_iso_date(*s)) d = static_cast<std::int32_t>(p->days());
                }
                days.push_back(d);
                return true;
            }
            case ColumnType::decimal: {
                std::optional<Decimal> d;
                if (const auto* x = std::get_if<double>(&v)) {
                    d = Decimal::from_double(*x, scale);
                } else if (const auto* dec = std::get_if<Decimal>(&v)) {
                    d = dec->rounded(scale);
                } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                    d = Decimal{*i, 0}.rescaled(scale);
                } else if (const auto* s = std::get_if<std::string_view>(&v)) {
                    if (const auto p = Decimal::parse(*s)) d = p->rounded(scale);
                }
                units.push_back(d && d->units() != k_null_decimal ? d->units() : k_null_decimal);
                return true;
            }
        }
        return true;
    }

    static std::string other_as_text(const db::ValueView& v) {
        if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
        if (const auto* d = std::get_if<double>(&v)) {
            char buf[32];
            const auto res = std::to_chars(buf, buf + sizeof buf, *d);
            return std::string(buf, res.ptr);
        }
        if (const auto* dt = std::get_if<Date>(&v)) return to_iso(*dt);
        if (const auto* dec = std::get_if<Decimal>(&v)) return dec->to_string();
        return {};
    }
};

}  // namespace host::grid
