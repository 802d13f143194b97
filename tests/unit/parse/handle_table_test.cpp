#include "parse/core/handle_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "parse/core/parser_api.h"

namespace {

// Stands for a file parser, which only the table itself can hold.
class CFakeFileParser : public CParserStatus {
public:
    // The flag belongs to the test and must outlive this object, since the destructor writes
    // through the pointer.
    explicit CFakeFileParser(bool* deleted) : m_deleted(deleted) {}
    ~CFakeFileParser() override { *m_deleted = true; }
    // A fixed 9 lets a test recognise that the value came through the table from this very object.
    int32_t GetLastError() override { return 9; }

private:
    bool* m_deleted;
};

// Every library function that takes a handle, called on h; the result of each.
std::vector<int32_t> CallAll(int32_t h)
{
    FrameInfo frame;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t type = 0;
    uint32_t signature = 0;
    const uint8_t byte = 0;
    // A braced list is evaluated from left to right, so Parser_Destroy runs last and cannot spoil
    // the handle for the calls before it.
    return {
        Parser_InputData(h, &byte, 1),      Parser_GetFrame(h, &frame),
        Parser_GetRemainder(h, &data, &length), Parser_EndInput(h),
        Parser_Reset(h),                    Parser_GetFormat(h, &type, &signature),
        Parser_GetLastError(h),             Parser_Destroy(h),
    };
}

TEST(HandleTable, InvalidHandlesGiveOneFromEveryFunction)
{
    // 1024 is the nearest bad value above the range, as the highest handle given out is 1023; 0 is
    // what a failed creation returns.
    for (int32_t h : {0, -1, 1024, 5000}) {
        for (int32_t code : CallAll(h))
            EXPECT_EQ(code, PARSER_INVALID_HANDLE) << "handle " << h;
        // This function returns a type and not a result code, so a bad handle shows as 0 and is
        // checked apart from the list.
        EXPECT_EQ(Parser_GetStreamType(h), 0u);
    }
}

TEST(HandleTable, FillsAllSlotsAndReusesTheLowestFreed)
{
    // Handles still held elsewhere in the process take slots too. With 2 busy, the loop below must
    // manage 1021 creations and the next one must fail.
    int32_t busy = 0;
    for (int32_t h = 1; h < CHandleTable::kSlots; ++h)
        busy += CHandleTable::Instance().RefCount(h) == -1 ? 0 : 1;
    std::vector<int32_t> handles;
    for (int32_t i = busy; i < 1023; ++i) {
        const int32_t h = Parser_CreateStream(0);
        ASSERT_NE(h, 0) << "creation " << i;
        handles.push_back(h);
    }
    // Guards the use of handles[4] below.
    ASSERT_GE(handles.size(), 5u);
    EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), handles.size());
    EXPECT_EQ(*std::max_element(handles.begin(), handles.end()), 1023);
    EXPECT_EQ(Parser_CreateStream(0), 0) << "the 1024th creation";
    EXPECT_EQ(Parser_CreateStreamOfType(8, 0), 0);

    // With the table full, this is the only free slot, so the next creation has to return the same
    // number. That also makes the handle live again, and the loop over all handles can destroy it
    // like the rest.
    const int32_t freed = handles[4];
    ASSERT_EQ(Parser_Destroy(freed), PARSER_OK);
    EXPECT_EQ(Parser_CreateStream(0), freed);
    for (int32_t h : handles)
        EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    const int32_t again = Parser_CreateStream(0);
    EXPECT_EQ(again, *std::min_element(handles.begin(), handles.end())) << "creation starts at the lowest slot";
    EXPECT_EQ(Parser_Destroy(again), PARSER_OK);
}

TEST(HandleTable, DestroyTwiceGivesOne)
{
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    EXPECT_EQ(Parser_Destroy(h), PARSER_INVALID_HANDLE);
    EXPECT_EQ(CHandleTable::Instance().RefCount(h), -1);
}

TEST(HandleTable, CallsLeaveTheReferenceCountAsFound)
{
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    // Both calls here fail on a stream without input, which checks that error paths give back
    // their reference too. One left behind would make the count 2, and Destroy would no longer
    // delete the object.
    EXPECT_EQ(Parser_EndInput(h), PARSER_NOT_RECOGNISED);
    FrameInfo frame;
    EXPECT_EQ(Parser_GetFrame(h, &frame), PARSER_EMPTY);
    EXPECT_EQ(CHandleTable::Instance().RefCount(h), 1);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    EXPECT_EQ(CHandleTable::Instance().RefCount(h), -1) << "the object is deleted by Destroy";
}

TEST(HandleTable, DestroyWhileInUseKeepsTheObjectUntilTheLastRelease)
{
    CHandleTable& table = CHandleTable::Instance();
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    // Plays the part of a call still running in another place: the count goes from 1 to 2, Destroy
    // takes it to 1, and the Release below takes away the last reference.
    ASSERT_NE(table.Acquire(h, HANDLE_STREAM), nullptr);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    EXPECT_EQ(table.RefCount(h), 1) << "still held by the call in progress";
    EXPECT_EQ(Parser_Destroy(h), PARSER_INVALID_HANDLE) << "a second destroy must not free it under the user";
    EXPECT_EQ(table.Acquire(h, HANDLE_STREAM), nullptr) << "a destroyed handle takes no new users";
    // The handle is checked before the pointer: a null frame on a live handle gives PARSER_NULL
    // instead.
    EXPECT_EQ(Parser_GetFrame(h, nullptr), PARSER_INVALID_HANDLE);
    EXPECT_TRUE(table.Release(h));
    EXPECT_EQ(table.RefCount(h), -1);
    EXPECT_FALSE(table.Release(h));
}

TEST(HandleTable, WrongKindIsAnInvalidHandle)
{
    // Declared before the object so that it is still there if the object is deleted on leaving the
    // test.
    bool deleted = false;
    std::unique_ptr<CParserStatus> object(new CFakeFileParser(&deleted));
    // The table takes over the object: Destroy below deletes it while this unique_ptr is still in
    // scope, so the pointer must no longer own it.
    const int32_t h = CHandleTable::Instance().Allocate(object, HANDLE_FILE);
    ASSERT_GT(h, 0);
    FrameInfo frame;
    const uint8_t byte = 1;
    // Functions for streams answer a file handle just as they answer an unknown one, while last
    // error and destroy accept both kinds.
    EXPECT_EQ(Parser_GetFrame(h, &frame), PARSER_INVALID_HANDLE);
    EXPECT_EQ(Parser_InputData(h, &byte, 1), PARSER_INVALID_HANDLE);
    EXPECT_EQ(Parser_GetLastError(h), 9) << "the last error is read for either kind";
    EXPECT_FALSE(deleted);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
    EXPECT_TRUE(deleted);
}

TEST(HandleTable, LastErrorKeepsTheMostRecentFailure)
{
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    EXPECT_EQ(Parser_GetLastError(h), PARSER_OK);
    const uint8_t noise[] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(Parser_InputData(h, noise, sizeof noise), PARSER_NOT_RECOGNISED);
    EXPECT_EQ(Parser_GetLastError(h), PARSER_NOT_RECOGNISED);
    // A null block with a length of 4 is refused, and the refusal replaces the earlier error.
    EXPECT_EQ(Parser_InputData(h, nullptr, 4), PARSER_NULL);
    EXPECT_EQ(Parser_GetLastError(h), PARSER_NULL);
    FrameInfo frame;
    EXPECT_EQ(Parser_GetFrame(h, &frame), PARSER_EMPTY);
    EXPECT_EQ(Parser_GetLastError(h), PARSER_NULL) << "only input steps record errors, and none clears them";
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

TEST(HandleTable, NullOutPointers)
{
    const int32_t h = Parser_CreateStream(0x1000);
    ASSERT_NE(h, 0);
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    uint32_t value = 0;
    // The handle is valid throughout, so these results come from the pointer checks. Where a
    // function has two out pointers, leaving out one is enough to fail.
    EXPECT_EQ(Parser_GetFrame(h, nullptr), PARSER_NULL);
    EXPECT_EQ(Parser_GetRemainder(h, nullptr, &length), PARSER_NULL);
    EXPECT_EQ(Parser_GetRemainder(h, &data, nullptr), PARSER_NULL);
    EXPECT_EQ(Parser_GetFormat(h, nullptr, &value), PARSER_NULL);
    EXPECT_EQ(Parser_GetErrorText(0, nullptr), PARSER_NULL);
    EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
}

TEST(HandleTable, ErrorTexts)
{
    // Texts are compared letter for letter, odd wording included, so a tidied message fails here.
    // The last two rows lie just outside 0 to 17 and share one text.
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "Success!"},
        {1, "Invalid handle!"},
        {2, "File type no supported!"},
        {3, "Stream type no supported!"},
        {4, "Create thread failed!"},
        {5, "Close thread failed!"},
        {6, "Null parameters"},
        {7, "Index out of range"},
        {8, "File size is 0"},
        {9, "File bad formatted!"},
        {10, "File read error!"},
        {11, "File open error!"},
        {12, "Buffer inside dll is overflow!"},
        {13, "System is out of memory!"},
        {14, "list is empty"},
        {15, "IVS version is wrong!"},
        {16, "IVS object count out of range!"},
        {17, "IVS parse type is not supported!"},
        {18, "Unknown error!"},
        {-1, "Unknown error!"},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so a call that leaves it unset cannot pass with the previous text.
        // The call returns PARSER_OK even for an unknown code.
        const char* text = nullptr;
        EXPECT_EQ(Parser_GetErrorText(c.code, &text), PARSER_OK);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, c.text) << "code " << c.code;
    }
}

TEST(HandleTable, FileModeIsNotSupported)
{
    // A value other than 0 shows that the failed open really writes the handle.
    int32_t handle = 77;
    FrameInfo frame;
    EXPECT_EQ(Parser_OpenFile("/tmp/any", &handle), PARSER_FILE_TYPE);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(Parser_CloseFile(1), PARSER_FILE_TYPE);
    EXPECT_EQ(Parser_StartFile(1), PARSER_FILE_TYPE);
    EXPECT_EQ(Parser_StopFile(1), PARSER_FILE_TYPE);
    EXPECT_EQ(Parser_GetFileFrame(1, &frame), PARSER_FILE_TYPE);
    EXPECT_EQ(Parser_SeekFile(1, 0), PARSER_FILE_TYPE);
}

}  // namespace
