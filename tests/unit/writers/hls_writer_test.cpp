// The HLS writer's files: the playlist beside its segments, the live
// window's deletions, and a segment whose file could not be written.
#include "writers/hls_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>

#include "media/frame_info.h"
#include "support/test_env.h"

using vtest::Bytes;

namespace {

class HlsWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder = vtest::ScratchDir("hls_writer") + "/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        vtest::Run("rm -rf " + vtest::Quote(m_folder) + " && mkdir -p " + vtest::Quote(m_folder));
        m_playlist = m_folder + "/cam.m3u8";
        m_writer.reset(new CHlsWriter);
    }

    void Open() { ASSERT_EQ(m_writer->Open(WriterTarget{m_playlist.c_str(), nullptr, nullptr}, 1), 0); }

    // One second of 25 pictures, the first a key frame.
    void Second()
    {
        for (int i = 0; i < 25; ++i) {
            Bytes unit = {0, 0, 0, 1, static_cast<uint8_t>(i == 0 ? 0x65 : 0x41)};
            unit.resize(200, 0x3C);
            WriterFrameParams params{};
            params.kind = i == 0 ? WRITER_KEY_VIDEO : WRITER_VIDEO;
            params.encoding = ENC_H264;
            params.frameRate = 25;
            params.width = 320;
            params.height = 240;
            m_writer->InputFrame(nullptr, nullptr, unit.data(), static_cast<uint32_t>(unit.size()), &params);
        }
    }

    std::string Playlist()
    {
        Bytes bytes;
        EXPECT_TRUE(vtest::ReadFile(m_playlist, &bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    bool Exists(const std::string& name)
    {
        struct stat st;
        return stat((m_folder + "/" + name).c_str(), &st) == 0;
    }

    static std::string Segment(uint32_t n) { return CHlsPlaylist::SegmentName("cam", n); }

    std::string m_folder;
    std::string m_playlist;
    std::unique_ptr<CHlsWriter> m_writer;
};

// Nothing is made before the first bytes; then the playlist comes first and
// lists each segment once it is complete.
TEST_F(HlsWriterTest, ThePlaylistComesWithTheFirstBytesAndListsEachSegmentOnceComplete)
{
    ASSERT_EQ(m_writer->SetOption("segment", "1"), WRITER_OPTION_TAKEN);
    Open();
    Second();
    EXPECT_FALSE(Exists("cam.m3u8")) << "the first fragment is still open";
    EXPECT_FALSE(m_writer->OutputCreated());
    Second();
    EXPECT_TRUE(m_writer->OutputCreated());
    EXPECT_NE(Playlist().find("#EXT-X-PLAYLIST-TYPE:EVENT\n"), std::string::npos);
    // The second segment begins at the key frame at 1 s: the first is complete.
    EXPECT_NE(Playlist().find("#EXTINF:1.000,\n" + Segment(1) + "\n"), std::string::npos) << Playlist();
    EXPECT_EQ(Playlist().find(Segment(2)), std::string::npos);
    EXPECT_FALSE(Exists("cam.m3u8.tmp"));
    m_writer->Finish();
    EXPECT_EQ(m_writer->OutputError(), 0);
    const std::string text = Playlist();
    EXPECT_NE(text.find("#EXT-X-PLAYLIST-TYPE:VOD\n"), std::string::npos);
    EXPECT_NE(text.find(Segment(2) + "\n#EXT-X-ENDLIST\n"), std::string::npos) << text;
    EXPECT_TRUE(Exists("cam-init.mp4"));
}

// A window of two 1 s segments with a target of 1 s: after each segment,
// every listed segment is there, and of the unlisted ones only the one that
// left the list last (less than a target duration ago) is still there.
TEST_F(HlsWriterTest, TheLiveWindowDeletesOnlySegmentsNoLongerListed)
{
    ASSERT_EQ(m_writer->SetOption("segment", "1"), WRITER_OPTION_TAKEN);
    ASSERT_EQ(m_writer->SetOption("hls.listSize", "2"), WRITER_OPTION_TAKEN);
    Open();
    for (uint32_t second = 1; second <= 8; ++second) {
        Second();
        if (second < 2)
            continue;
        const uint32_t complete = second - 1;  // segments complete so far
        SCOPED_TRACE(complete);
        const std::string text = Playlist();
        std::set<uint32_t> listed;
        for (uint32_t n = 1; n <= complete; ++n) {
            if (text.find(Segment(n)) != std::string::npos)
                listed.insert(n);
        }
        const std::set<uint32_t> window = complete >= 2 ? std::set<uint32_t>{complete - 1, complete}
                                                        : std::set<uint32_t>{complete};
        EXPECT_EQ(listed, window) << text;
        EXPECT_NE(text.find("#EXT-X-MEDIA-SEQUENCE:" + std::to_string(*window.begin()) + "\n"), std::string::npos);
        for (uint32_t n = 1; n <= complete; ++n) {
            const bool kept = listed.count(n) != 0 || n + 2 == complete;
            EXPECT_EQ(Exists(Segment(n)), kept) << n;
        }
    }
    m_writer->Finish();
    EXPECT_NE(Playlist().find("#EXT-X-ENDLIST\n"), std::string::npos);
}

TEST_F(HlsWriterTest, ListOptionsRejectWhatIsNoCount)
{
    for (const char* bad : {"", "-1", "2x", "1000001"})
        EXPECT_EQ(m_writer->SetOption("hls.listSize", bad), WRITER_OPTION_BAD_VALUE) << bad;
    EXPECT_EQ(m_writer->SetOption("segment", "0"), WRITER_OPTION_BAD_VALUE);
    EXPECT_EQ(m_writer->SetOption("hls.window", "2"), WRITER_OPTION_UNKNOWN);
    EXPECT_EQ(m_writer->SetOption("hls.listSize", "0"), WRITER_OPTION_TAKEN);
}

// A directory in the place of the third segment: its file cannot be made.
// The conversion fails from there on, and no playlist ever lists it.
TEST_F(HlsWriterTest, ASegmentThatCouldNotBeWrittenIsNeverListed)
{
    ASSERT_EQ(m_writer->SetOption("segment", "1"), WRITER_OPTION_TAKEN);
    ASSERT_EQ(mkdir((m_folder + "/" + Segment(3)).c_str(), 0755), 0);
    Open();
    for (int i = 0; i < 5; ++i)
        Second();
    EXPECT_NE(m_writer->OutputError(), 0);
    m_writer->Finish();
    const std::string text = Playlist();
    EXPECT_NE(text.find(Segment(2)), std::string::npos) << text;
    EXPECT_EQ(text.find(Segment(3)), std::string::npos) << text;
    EXPECT_EQ(text.find(Segment(4)), std::string::npos) << text;
    EXPECT_EQ(text.find("#EXT-X-ENDLIST"), std::string::npos) << "the output did not end well";
    EXPECT_FALSE(Exists(Segment(4)));
}

}  // namespace
