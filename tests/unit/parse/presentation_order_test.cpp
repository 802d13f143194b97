// Frame periods from decoding to showing, for pictures numbered by their
// order: each case pushes the pictures one by one and releases them as soon
// as their place is settled, as the parsers do.
#include "parse/es/presentation_order.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct OrderCase {
    const char* name;
    int32_t limit;
    std::vector<int32_t> orders;     // in decoding order
    std::vector<bool> restarts;      // empty: only the first picture restarts
    std::vector<int32_t> expected;   // frame periods of each picture
};

const OrderCase kCases[] = {
    // without reordering no picture waits
    {"in order, no limit stated", -1, {0, 2, 4, 6, 8}, {}, {0, 0, 0, 0, 0}},
    {"in order, limit 0", 0, {0, 2, 4, 6, 8}, {}, {0, 0, 0, 0, 0}},
    // two B-pictures between references; the stated limit is the delay
    {"two B-pictures, limit 2", 2, {0, 6, 2, 4, 12, 8, 10}, {}, {2, 4, 1, 1, 4, 1, 1}},
    // without a stated limit the delay is the deepest reordering seen
    {"two B-pictures, no limit stated", -1, {0, 6, 2, 4, 12, 8, 10}, {}, {1, 3, 0, 0, 3, 0, 0}},
    // a B-pyramid: the middle B is a reference the outer ones refer to
    {"pyramid, limit 2", 2, {0, 8, 4, 2, 6}, {}, {2, 5, 2, 0, 1}},
    // an IDR begins a new run: nothing before it is shown after it
    {"restart", 1, {0, 4, 2, 0, 4, 2}, {true, false, false, true, false, false}, {1, 2, 0, 1, 2, 0}},
    // a picture counted before the run's first is shown first
    {"count below the first", -1, {0, 4, -2, 2}, {}, {3, 4, 0, 1}},
};

TEST(PresentationOrder, FramePeriodsFromDecodingToShowing)
{
    for (const OrderCase& c : kCases) {
        SCOPED_TRACE(c.name);
        CPresentationOrder order;
        std::vector<int32_t> got;
        for (size_t i = 0; i < c.orders.size(); ++i) {
            const bool restart = c.restarts.empty() ? i == 0 : c.restarts[i];
            order.SetReorderLimit(c.limit);
            order.Push({c.orders[i], restart, true});
            while (order.Held() > 0 && order.FrontSettled())
                got.push_back(order.Pop());
        }
        order.Finish();
        while (order.Held() > 0)
            got.push_back(order.Pop());
        EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
