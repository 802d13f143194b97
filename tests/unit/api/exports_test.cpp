/*
 * Checks what the exported functions return for bad arguments, unsupported types and calls out of
 * order. ReturnCodes opens one conversion and runs a table of calls against it; the other tests
 * look at state that depends on whether the process has opened a conversion, and at the counters
 * of a new one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_env.h"
#include "vintrel/vintrel.h"

namespace {

// A valid callback for cases that test some other argument, so that a null callback cannot be what
// makes them fail.
void VT_CALL IgnoreData(const unsigned char*, uint32_t, void*) {}

const unsigned char kByte[1] = {0};

// Opens a conversion that surely exists for the argument checks below.
VT_HANDLE OpenSomething()
{
    VT_HANDLE h = nullptr;
    // Types 6 and 7 are accepted by VT_Open without a destination.
    if (VT_Open(VT_CONTAINER_FLV_FILE, IgnoreData, nullptr, &h) != VT_OK)
        return nullptr;
    return h;
}

// One call and its expected code. The lambdas capture nothing, which lets them convert to a plain
// function pointer; cases that need no conversion ignore the handle.
struct CodeCase {
    const char* name;
    int32_t (*call)(VT_HANDLE open);
    int32_t expected;
};

// Created on first use, so the folder is made when a case asks for it and not while the table is
// initialised.
const std::string& ScratchPath()
{
    static const std::string dir = vtest::ScratchDir("api_codes");
    return dir;
}

// Expected values are bare numbers, so a renumbered constant shows up here. A type without a
// writer gives -1 from VT_Open but 3 from VT_OpenFile. The cases share one handle: the byte fed by
// the unrecognised case stays in it for those that follow.
const CodeCase kCodeCases[] = {
    // the type is tested before anything else
    {"Open type 3 with null arguments", [](VT_HANDLE) { return VT_Open(3, nullptr, nullptr, nullptr); }, 1},
    {"Open null callback", [](VT_HANDLE) { VT_HANDLE h; return VT_Open(9, nullptr, nullptr, &h); }, -2},
    {"Open null handle", [](VT_HANDLE) { return VT_Open(9, IgnoreData, nullptr, nullptr); }, -2},
    {"Open type 4 has no writer", [](VT_HANDLE) { VT_HANDLE h; return VT_Open(4, IgnoreData, nullptr, &h); }, -1},
    {"Open type 5 has no writer", [](VT_HANDLE) { VT_HANDLE h; return VT_Open(5, IgnoreData, nullptr, &h); }, -1},
    {"OpenFile null path", [](VT_HANDLE) { VT_HANDLE h; return VT_OpenFile(3, nullptr, 1, &h); }, -2},
    {"OpenFile flag 0", [](VT_HANDLE) { VT_HANDLE h; return VT_OpenFile(3, "x.mp4", 0, &h); }, -2},
    {"OpenFile negative flag", [](VT_HANDLE) { VT_HANDLE h; return VT_OpenFile(3, "x.mp4", -7, &h); }, -2},
    {"OpenFile null handle", [](VT_HANDLE) { return VT_OpenFile(3, "x.mp4", 1, nullptr); }, -2},
    {"OpenFile type 4 has no writer",
     [](VT_HANDLE) { VT_HANDLE h; return VT_OpenFile(4, (ScratchPath() + "/t4").c_str(), 1, &h); }, 3},
    {"OpenFile type 5 has no writer",
     [](VT_HANDLE) { VT_HANDLE h; return VT_OpenFile(5, (ScratchPath() + "/t5").c_str(), 1, &h); }, 3},
    {"InputData null handle", [](VT_HANDLE) { return VT_InputData(nullptr, kByte, 1); }, -2},
    {"InputData null data", [](VT_HANDLE h) { return VT_InputData(h, nullptr, 1); }, -2},
    {"InputData zero length", [](VT_HANDLE h) { return VT_InputData(h, kByte, 0); }, -2},
    // a block with which recognition does not succeed: the bytes stay buffered
    {"InputData unrecognised so far", [](VT_HANDLE h) { return VT_InputData(h, kByte, 1); }, -1},
    {"EndInput null handle", [](VT_HANDLE) { return VT_EndInput(nullptr); }, -2},
    {"Close null handle", [](VT_HANDLE) { return VT_Close(nullptr); }, -3},
    {"GetStats null handle", [](VT_HANDLE) { VT_Stats s; return VT_GetStats(nullptr, &s); }, -2},
    {"GetStats null stats", [](VT_HANDLE h) { return VT_GetStats(h, nullptr); }, -2},
};

TEST(ExportsTest, ReturnCodes)
{
    VT_HANDLE open = OpenSomething();
    ASSERT_NE(open, nullptr);
    for (const CodeCase& c : kCodeCases)
        EXPECT_EQ(c.call(open), c.expected) << c.name;
    // The conversion still holds that one unrecognised byte, and closing it has to succeed all the
    // same.
    EXPECT_EQ(VT_Close(open), VT_OK);
    EXPECT_EQ(VT_Init(), 1);
    EXPECT_EQ(VT_Cleanup(), 1);
}

TEST(ExportsTest, InputDataBeforeAnyOpenReturns2)
{
    // The converter's mode is process-wide: ask a fresh process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The comparison runs in the child and comes back as its exit code, 0 for a match. In this
    // process an earlier test may already have opened a conversion, which changes the answer for a
    // null handle.
    EXPECT_EXIT(std::exit(VT_InputData(nullptr, kByte, 1) == VT_ERR_NOT_OPENED ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(ExportsTest, InputDataAfterCloseStillChecksArguments)
{
    VT_HANDLE h = OpenSomething();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(VT_Close(h), VT_OK);
    // Once something has been opened, a null handle is an argument error and no longer
    // VT_ERR_NOT_OPENED, even with the conversion closed again.
    EXPECT_EQ(VT_InputData(nullptr, kByte, 1), VT_ERR_ARGUMENT);
}

TEST(ExportsTest, StatsStartEmpty)
{
    VT_HANDLE h = OpenSomething();
    ASSERT_NE(h, nullptr);
    VT_Stats stats;
    // Filled with a non-zero pattern so that the zeros checked below must have been written by
    // VT_GetStats.
    std::memset(&stats, 0xAB, sizeof stats);
    ASSERT_EQ(VT_GetStats(h, &stats), VT_OK);
    EXPECT_EQ(stats.streamType, 0u);
    EXPECT_EQ(stats.videoFrames + stats.audioFrames + stats.dataFrames, 0u);
    EXPECT_EQ(stats.outputBytes, 0u);
    VT_Close(h);
}

}  // namespace
