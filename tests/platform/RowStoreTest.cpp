// The chunked row store against a plain vector: inserts, removals and splits at every place.
#include "platform/rows/RowStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

using tarvel::platform::RowStore;

// Random inserts, single takes and run takes are checked against a std::vector after every step;
// the fixed seed of 7 makes each run repeat the same edits.
TEST(RowStore, BehavesLikeAVectorUnderRandomEdits)
{
    RowStore<int> store;
    std::vector<int> reference;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // About one step in three removes rows, and never from an empty store; one removal in four
        // takes a run of rows.
        const bool remove = !reference.empty() && random() % 3 == 0;
        if (remove && random() % 4 == 0) {
            // A run of rows, across chunks as often as not.
            const size_t pos = random() % reference.size();
            // The count lies between 1 and min(rows from pos to the end, 1200), so a run never
            // passes the end: with 50 rows and pos 45 it is 1 to 5.
            const size_t count = 1 + random() % std::min<size_t>(reference.size() - pos, 1200);
            const std::vector<std::unique_ptr<int>> run = store.take(pos, count);
            ASSERT_EQ(run.size(), count);
            for (size_t k = 0; k < count; ++k) {
                ASSERT_EQ(*run[k], reference[pos + k]);
            }
            const auto from = reference.begin() + static_cast<std::ptrdiff_t>(pos);
            reference.erase(from, from + static_cast<std::ptrdiff_t>(count));
        } else if (remove) {
            const size_t pos = random() % reference.size();
            EXPECT_EQ(*store.take(pos), reference[pos]);
            reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(pos));
        } else {
            const size_t pos = random() % (reference.size() + 1);
            // Each value is its step number and so is unique, which makes a misplaced row show up
            // as a wrong value; pos may equal the size, which appends.
            store.insert(pos, std::make_unique<int>(step));
            reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(pos), step);
        }
        ASSERT_EQ(store.size(), reference.size());
    }
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(store.at(i), reference[i]);
    }
    // release hands out every row and empties the store; assign must put them back in the same
    // order.
    std::vector<std::unique_ptr<int>> all = store.release();
    EXPECT_TRUE(store.empty());
    ASSERT_EQ(all.size(), reference.size());
    store.assign(std::move(all));
    for (size_t i = 0; i < reference.size(); ++i) {
        ASSERT_EQ(store.at(i), reference[i]);
    }
}

TEST(RowStore, UpperBoundFindsThePlaceAfterEqualRows)
{
    RowStore<int> store;
    for (int v : {1, 3, 3, 3, 5, 8}) {
        store.push_back(std::make_unique<int>(v));
    }
    const auto less = [](const int& a, const int& b) { return a < b; };
    // This is the first index among the first n rows whose value is greater: for 3 in
    // {1,3,3,3,5,8} it is 4, just after the last 3.
    EXPECT_EQ(store.upperBound(6, 3, less), 4u);
    // 0 is below every row, so the answer is 0; 9 is above every row, so it is the end, 6.
    EXPECT_EQ(store.upperBound(6, 0, less), 0u);
    EXPECT_EQ(store.upperBound(6, 9, less), 6u);
    EXPECT_EQ(store.upperBound(3, 9, less), 3u); // only the first three rows are searched
}
