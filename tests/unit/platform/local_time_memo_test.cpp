#include <gtest/gtest.h>

#include "platform/local_time_memo.h"

namespace {

// Each date differs from the one before in a single field (or in none), so a
// memo that overlooks a field answers with the previous date's seconds.
TEST(LocalTimeMemoTest, AnswersAsTheLibraryForEveryFieldThatChanges)
{
    const vt::CalendarTime dates[] = {
        {2024, 3, 9, 10, 20, 30},
        {2024, 3, 9, 10, 20, 30},  // the same again
        {2024, 3, 9, 10, 20, 31},  // second
        {2024, 3, 9, 10, 21, 31},  // minute
        {2024, 3, 9, 11, 21, 31},  // hour
        {2024, 3, 10, 11, 21, 31},  // day
        {2024, 4, 10, 11, 21, 31},  // month
        {2025, 4, 10, 11, 21, 31},  // year
        {2024, 3, 9, 10, 20, 30},  // back to the first
    };
    vt::CLocalTimeMemo memo;
    for (const vt::CalendarTime& date : dates) {
        SCOPED_TRACE(testing::Message() << date.year << "-" << date.month << "-" << date.day << " " << date.hour
                                        << ":" << date.minute << ":" << date.second);
        EXPECT_EQ(memo.FromLocal(date), vt::FromLocalTime(date));
    }
}

}  // namespace
