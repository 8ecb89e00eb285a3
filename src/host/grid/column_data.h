#pragma once

// The grid's column store (internal to the grid engine): one column's cells, typed.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/grid/grid.h"

namespace host::grid {

constexpr std::uint32_t k_null_text = ColumnView::null_text;
constexpr std::int32_t k_null_date = ColumnView::null_date;
constexpr std::int64_t k_null_decimal = ColumnView::null_decimal;
// A value of a decimal column that no exact decimal of the column holds (1e30, a text that is
// no number) is kept as the database's text, in the column's arena: the cell holds
// k_unfit_decimal plus the text's offset. No decimal of 18 digits comes near these values.
constexpr std::int64_t k_unfit_decimal = ColumnView::unfit_decimal;
[[nodiscard]] constexpr bool is_unfit(std::int64_t units) {
    return ColumnView::is_unfit(units);
}

// One column's cells (text offsets, day numbers, decimal units) or the bytes of its texts.
// A small block lives on the heap. A large one is mapped from the system on its own and grows
// and shrinks by remapping its pages: filling it with a million rows never copies the cells
// nor holds an old block beside the new one, the room not yet filled takes no memory, and
// trimming it gives the pages back at once. (The C library would do the same for a large
// block only while its own threshold for mapping is low; a session that has freed large
// blocks before raises it, and then every growth copies.)
template <class T>
class Cells {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    Cells() = default;
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    Cells(Cells&& o) noexcept
        : m_data{std::exchange(o.m_data, nullptr)},
          m_size{std::exchange(o.m_size, 0)},
          m_capacity{std::exchange(o.m_capacity, 0)},
          m_mapped{std::exchange(o.m_mapped, 0)} {}
    Cells& operator=(Cells&& o) noexcept {
        swap(o);
        return *this;
    }
    ~Cells() { release(); }

    void swap(Cells& o) noexcept {
        std::swap(m_data, o.m_data);
        std::swap(m_size, o.m_size);
        std::swap(m_capacity, o.m_capacity);
        std::swap(m_mapped, o.m_mapped);
    }
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] std::size_t capacity() const { return m_capacity; }
    [[nodiscard]] const T* data() const { return m_data; }
    T& operator[](std::size_t i) { return m_data[i]; }
    const T& operator[](std::size_t i) const { return m_data[i]; }
    [[nodiscard]] const T* begin() const { return m_data; }
    [[nodiscard]] const T* end() const { return m_data + m_size; }

    void push_back(T v) {
        if (m_size == m_capacity) grow(m_size + 1);
        m_data[m_size++] = v;
    }
    void append(const T* p, std::size_t n) {
        grow(m_size + n);
        if (n > 0) std::memcpy(static_cast<void*>(m_data + m_size), p, n * sizeof(T));
        m_size += n;
    }
    void reserve(std::size_t n) {
        if (n > m_capacity) set_capacity(n);
    }
    void resize(std::size_t n) {
        grow(n);
        if (n > m_size)
            std::memset(static_cast<void*>(m_data + m_size), 0, (n - m_size) * sizeof(T));
        m_size = n;
    }
    void insert_at(std::size_t at, T v) {
        if (m_size == m_capacity) grow(m_size + 1);
        std::memmove(static_cast<void*>(m_data + at + 1), m_data + at, (m_size - at) * sizeof(T));
        m_data[at] = v;
        ++m_size;
    }
    void erase_at(std::size_t at) {
        std::memmove(static_cast<void*>(m_data + at), m_data + at + 1,
                     (m_size - at - 1) * sizeof(T));
        --m_size;
    }
    void clear() { m_size = 0; }
    void shrink_to_fit() {
        if (m_capacity > m_size) set_capacity(m_size);
    }

  private:
    // Blocks of at least this many bytes are mapped on their own.
    static constexpr std::size_t map_from = std::size_t{1} << 20;

    void grow(std::size_t n) {
        if (n > m_capacity) set_capacity(std::max(n, 2 * m_capacity));
    }
    // Room for n cells (n >= size()); a mapped block's room is whole pages.
    void set_capacity(std::size_t n) {
        if (n == 0) {
            release();
            return;
        }
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T) - map_from)
            throw std::bad_alloc{};
        const std::size_t bytes = n * sizeof(T);
        if (bytes < map_from) {
            if (m_mapped == 0) {
                void* p = std::realloc(static_cast<void*>(m_data), bytes);
                if (p == nullptr) throw std::bad_alloc{};
                m_data = static_cast<T*>(p);
            } else {
                void* p = std::malloc(bytes);
                if (p == nullptr) throw std::bad_alloc{};
                std::memcpy(p, static_cast<const void*>(m_data), m_size * sizeof(T));
                ::munmap(static_cast<void*>(m_data), m_mapped);
                m_data = static_cast<T*>(p);
                m_mapped = 0;
            }
            m_capacity = n;
            return;
        }
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t mapped = (bytes + page - 1) / page * page;
        void* p = nullptr;
        if (m_mapped != 0) {
            p = ::mremap(static_cast<void*>(m_data), m_mapped, mapped, MREMAP_MAYMOVE);
            if (p == MAP_FAILED) throw std::bad_alloc{};
        } else {
            p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED) throw std::bad_alloc{};
            if (m_size > 0) std::memcpy(p, static_cast<const void*>(m_data), m_size * sizeof(T));
            std::free(static_cast<void*>(m_data));
        }
        m_data = static_cast<T*>(p);
        m_mapped = mapped;
        m_capacity = mapped / sizeof(T);
    }
    void release() noexcept {
        if (m_mapped != 0) {
            ::munmap(static_cast<void*>(m_data), m_mapped);
        } else {
            std::free(static_cast<void*>(m_data));
        }
        m_data = nullptr;
        m_capacity = 0;
        m_mapped = 0;
    }

    T* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
    std::size_t m_mapped = 0;  // the bytes mapped for a large block; 0 for a heap block
};

// The bytes of one column's texts.
using TextArena = Cells<char>;

struct Grid::ColumnData {
    ColumnType type = ColumnType::string;
    int scale = 0;
    int length = 0;
    bool length_is_width = false;
    Cells<std::uint32_t> text;  // offset into arena, or k_null_text
    TextArena arena;            // entries: varint length, then the bytes
    Cells<std::int32_t> days;
    Cells<std::int64_t> units;
    std::size_t unfit = 0;  // unfit decimals appended since the last clear (some may be gone)

    // The cells read-only, as the grid's readers see them.
    [[nodiscard]] ColumnView view(std::size_t rows) const {
        return {type, scale, rows, text.begin(), arena.data(), days.begin(), units.begin()};
    }

    [[nodiscard]] bool is_null(std::size_t r) const { return view(r + 1).is_null(r); }
    [[nodiscard]] std::string_view str(std::size_t r) const { return view(r + 1).text(r); }
    // The database's text of a decimal cell that holds an unfit value.
    [[nodiscard]] std::string_view unfit_text(std::size_t r) const {
        return view(r + 1).unfit_text(r);
    }

    // The text stored at `off` in an arena.
    [[nodiscard]] static std::string_view entry(const TextArena& arena, std::uint32_t off) {
        if (off == k_null_text) return {};
        return arena_entry(arena.data(), off);
    }

    // Stores text at the end of the arena; false when the arena is full (4 GB).
    bool store(std::string_view s, std::uint32_t& off) {
        if (s.empty()) {
            off = 0;  // the arena starts with the empty entry
            return true;
        }
        if (arena.size() + s.size() + 5 >= k_null_text) return false;
        off = static_cast<std::uint32_t>(arena.size());
        char head[5];
        std::size_t n = 0;
        std::size_t len = s.size();
        while (len >= 0x80) {
            head[n++] = static_cast<char>((len & 0x7F) | 0x80);
            len >>= 7;
        }
        head[n++] = static_cast<char>(len);
        arena.append(head, n);
        arena.append(s.data(), s.size());
        return true;
    }

    void insert_null(std::size_t at) {
        switch (type) {
            case ColumnType::string:
                text.insert_at(at, k_null_text);
                break;
            case ColumnType::date:
                days.insert_at(at, k_null_date);
                break;
            case ColumnType::decimal:
                units.insert_at(at, k_null_decimal);
                break;
        }
    }

    void erase(std::size_t at) {
        switch (type) {
            case ColumnType::string:
                text.erase_at(at);
                break;
            case ColumnType::date:
                days.erase_at(at);
                break;
            case ColumnType::decimal:
                units.erase_at(at);
                break;
        }
    }

    void clear() {
        text.clear();
        days.clear();
        units.clear();
        unfit = 0;
        arena.clear();
        arena.push_back('\0');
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

    template <class V>
    static void permute(V& v, const std::vector<std::uint32_t>& perm) {
        V out;
        out.resize(v.size());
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
        TextArena fresh;
        fresh.reserve(arena.size());
        fresh.push_back('\0');
        arena.swap(fresh);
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
                    ok = store(db::text_of(v).value_or(std::string{}), off);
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
                if (d && d->units() != k_null_decimal) {
                    units.push_back(d->units());
                    return true;
                }
                // A value that is there but fits no decimal of the column: kept as the
                // database's text, to be shown as such.
                std::string stored;
                if (const auto* s = std::get_if<std::string_view>(&v)) {
                    stored = *s;
                } else if (!std::holds_alternative<std::monostate>(v)) {
                    stored = db::text_of(v).value_or(std::string{});
                }
                if (stored.empty()) {
                    units.push_back(k_null_decimal);
                    return true;
                }
                std::uint32_t off = 0;
                if (!store(stored, off)) return false;
                units.push_back(k_unfit_decimal + off);
                ++unfit;
                return true;
            }
        }
        return true;
    }
};

}  // namespace host::grid
