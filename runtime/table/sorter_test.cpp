#include "runtime/table/sorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing.h"
#include "runtime/table/engine.h"

namespace zant::table {
namespace {

std::vector<int> g_errors;

class SorterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_errors.clear();
        set_error_reporter([](int n, const std::string&) { g_errors.push_back(n); });
    }
    void TearDown() override { set_error_reporter(nullptr); }
    // The names in the working directory, where the sort keeps its file.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& f : std::filesystem::directory_iterator(harness_.dir()))
            names.push_back(f.path().filename().string());
        return names;
    }
    plat::testing::Harness harness_;
};

using Sorted = std::vector<std::pair<std::string, uint32_t>>;

// What the sort must give: the keys in order, equal keys in the order they were added.
Sorted stable_order(const std::vector<std::string>& keys) {
    Sorted want;
    for (size_t i = 0; i < keys.size(); ++i) want.emplace_back(keys[i], i + 1);
    std::stable_sort(want.begin(), want.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return want;
}

std::vector<std::string> cycle(size_t n, std::vector<std::string> values) {
    std::vector<std::string> keys;
    for (size_t i = 0; i < n; ++i) keys.push_back(values[(i * 7) % values.size()]);
    return keys;
}

std::vector<std::string> countdown(int from) {
    std::vector<std::string> keys;
    char text[8];
    for (int i = from; i > 0; --i) {
        std::snprintf(text, sizeof text, "%04d", i);
        keys.emplace_back(text);
    }
    return keys;
}

struct SortCase {
    const char* name;
    std::vector<std::string> keys;  // 4 bytes each, added with record numbers from 1
    size_t buffer_bytes;            // 8 per key in the buffer
    size_t runs;                    // written to the temporary file
};

// Keys of four bytes compared as bytes; buffers of a few keys make the sort spill early.
TEST_F(SorterTest, GivesKeysInOrderAndEqualKeysInTheOrderAdded) {
    const std::vector<SortCase> cases = {
        {"empty", {}, kSortBufferBytes, 0},
        {"one key", {"ABCD"}, kSortBufferBytes, 0},
        {"duplicates in memory", cycle(20, {"BB  ", "AA  ", "CC  "}), kSortBufferBytes, 0},
        {"reverse order in memory", countdown(50), kSortBufferBytes, 0},
        // A full buffer goes to the file only when more keys follow.
        {"exactly one buffer", countdown(8), 64, 0},
        {"one key past the buffer", countdown(9), 64, 2},
        {"more keys than the buffer holds", cycle(50, {"M1  ", "A9  ", "Z0  ", "K5  ", "B2  "}), 64,
         7},
        // Equal keys spread over several runs: the earlier run gives its keys first.
        {"duplicates across runs", cycle(30, {"XX  ", "AA  "}), 64, 4},
        {"reverse order across runs", countdown(100), 64, 13},
        // A buffer of one key grows so that the runs stay within the limit.
        {"runs capped", countdown(1300), 1, 434},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeySorter sorter(4, {false, std::memcmp}, c.keys.size(), c.buffer_bytes);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            auto key = reinterpret_cast<const uint8_t*>(c.keys[i].data());
            ASSERT_TRUE(sorter.add(key, static_cast<uint32_t>(i + 1)));
        }
        ASSERT_TRUE(sorter.finish());
        EXPECT_EQ(sorter.runs(), c.runs);
        Sorted got;
        while (const SortedKey* k = sorter.next())
            got.emplace_back(std::string(reinterpret_cast<const char*>(k->key), 4), k->record);
        EXPECT_FALSE(sorter.failed());
        EXPECT_EQ(got, stable_order(c.keys));
        EXPECT_EQ(sorter.next(), nullptr);
        EXPECT_TRUE(sorter.close());
        EXPECT_TRUE(files().empty());
    }
    EXPECT_TRUE(g_errors.empty());
}

// Numeric keys are doubles: a byte order would put negative numbers after positive ones.
TEST_F(SorterTest, NumericKeysCompareAsNumbers) {
    const std::vector<double> numbers = {3.5, -2.0, 0.0, -100.25, 1e9, -2.0, 7.0, -0.5, 42.0};
    for (size_t buffer_bytes : {kSortBufferBytes, size_t{24}}) {
        SCOPED_TRACE(buffer_bytes);
        KeySorter sorter(8, {true, nullptr}, numbers.size(), buffer_bytes);
        for (size_t i = 0; i < numbers.size(); ++i) {
            uint8_t key[8];
            std::memcpy(key, &numbers[i], 8);
            ASSERT_TRUE(sorter.add(key, static_cast<uint32_t>(i + 1)));
        }
        ASSERT_TRUE(sorter.finish());
        std::vector<std::pair<double, uint32_t>> got;
        while (const SortedKey* k = sorter.next()) {
            double d;
            std::memcpy(&d, k->key, 8);
            got.emplace_back(d, k->record);
        }
        const std::vector<std::pair<double, uint32_t>> want = {{-100.25, 4}, {-2.0, 2}, {-2.0, 6},
                                                               {-0.5, 8},    {0.0, 3},  {3.5, 1},
                                                               {7.0, 7},     {42.0, 9}, {1e9, 5}};
        EXPECT_EQ(got, want);
        EXPECT_TRUE(sorter.close());
    }
}

// The runs go to a new file of the current directory named DB and six letters or digits, which
// goes when the sort is closed, or dropped unfinished.
TEST_F(SorterTest, TheTemporaryFileLivesAsLongAsTheSort) {
    const std::vector<std::string> keys = countdown(20);
    auto fill = [&](KeySorter& sorter) {
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(sorter.add(reinterpret_cast<const uint8_t*>(keys[i].data()),
                                   static_cast<uint32_t>(i + 1)));
    };
    {
        KeySorter sorter(4, {false, std::memcmp}, keys.size(), 64);
        fill(sorter);
        ASSERT_TRUE(sorter.finish());
        const std::string name = sorter.temp_name();
        ASSERT_EQ(name.size(), 8u);
        EXPECT_EQ(name.substr(0, 2), "DB");
        EXPECT_TRUE(std::all_of(name.begin() + 2, name.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }));
        EXPECT_EQ(files(), std::vector<std::string>{name});
        // A second sort at the same time takes a name of its own.
        KeySorter other(4, {false, std::memcmp}, keys.size(), 64);
        fill(other);
        EXPECT_NE(other.temp_name(), name);
        EXPECT_EQ(files().size(), 2u);
    }
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(g_errors.empty());
}

}  // namespace
}  // namespace zant::table
