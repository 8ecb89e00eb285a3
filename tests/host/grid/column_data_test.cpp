#include "host/grid/column_data.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace host::grid {
namespace {

// A block grows from the heap into a mapping of its own and back as it is trimmed; the cells
// survive every move, and inserting, erasing and swapping work in either kind of block.
TEST(Cells, KeepEveryCellAcrossTheHeapAndMappedBlocks) {
    constexpr std::size_t many = 400'000;  // 3.2 MB of int64: a mapped block
    Cells<std::int64_t> c;
    for (std::size_t i = 0; i < 1000; ++i) c.push_back(static_cast<std::int64_t>(i));
    for (std::size_t i = 1000; i < many; ++i) c.push_back(static_cast<std::int64_t>(i) * 3);
    ASSERT_EQ(c.size(), many);
    EXPECT_EQ(c[999], 999);
    EXPECT_EQ(c[many - 1], static_cast<std::int64_t>(many - 1) * 3);

    c.insert_at(0, -1);
    c.erase_at(1);  // the 0
    EXPECT_EQ(c[0], -1);
    EXPECT_EQ(c[1], 1);
    c.shrink_to_fit();
    EXPECT_GE(c.capacity(), c.size());
    EXPECT_LT(c.capacity(), c.size() + 1024);
    EXPECT_EQ(c[many - 1], static_cast<std::int64_t>(many - 1) * 3);

    Cells<std::int64_t> moved{std::move(c)};
    EXPECT_EQ(c.size(), 0U);
    EXPECT_EQ(moved[500], 500);
    moved.resize(10);  // back to a few cells on the heap once trimmed
    moved.shrink_to_fit();
    EXPECT_EQ(moved.capacity(), 10U);
    EXPECT_EQ(moved[9], 9);
    moved.push_back(42);
    EXPECT_EQ(moved[10], 42);

    Cells<char> text;
    const std::string line(1000, 'x');
    for (int i = 0; i < 3000; ++i) text.append(line.data(), line.size());  // 3 MB
    text.push_back('!');
    EXPECT_EQ(text.size(), 3'000'001U);
    EXPECT_EQ(text[2'999'999], 'x');
    EXPECT_EQ(text[3'000'000], '!');
    Cells<char> other;
    other.swap(text);
    EXPECT_EQ(text.size(), 0U);
    EXPECT_EQ(other[0], 'x');
}

}  // namespace
}  // namespace host::grid
