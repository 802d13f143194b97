// Transport packets, table sections and PES headers, each read on its own.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "parse/mpeg/ts_packet.h"
#include "parse/mpeg/pes_header.h"
#include "parse/mpeg/ts_sections.h"
#include "support/ps_builder.h"
#include "support/ts_builder.h"

namespace vtest {
namespace {

// The two bits 0x30 of byte 3 choose the layout: 0x10 means payload, 0x20 an adaptation field.
// With both, byte 4 holds the field's length and the payload starts at 5 + length, so 7 gives
// offset 12 and 188 - 12 = 176 bytes. Length 182 leaves one byte, and 183 reaches offset 188,
// where no payload remains.
TEST(TsPacket, PayloadByAdaptationFieldControl)
{
    struct Case {
        const char* name;
        uint8_t byte3, byte4;
        bool hasPayload;
        // Checked only where hasPayload is true; the other rows carry zeros as fillers.
        uint32_t offset, length;
    };
    const Case cases[] = {
        {"payload only", 0x10, 0x00, true, 4, 184},
        {"adaptation field of 7 bytes, then payload", 0x35, 7, true, 12, 176},
        {"adaptation field of length 0", 0x30, 0, true, 5, 183},
        {"adaptation field up to the last byte", 0x30, 182, true, 187, 1},
        {"adaptation field filling the packet", 0x30, 183, false, 0, 0},
        // a length beyond the packet must not put the payload outside it
        {"adaptation field longer than the packet", 0x30, 250, false, 0, 0},
        {"adaptation field only", 0x20, 183, false, 0, 0},
        {"reserved control 0", 0x00, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes(188, 0xAA);
        bytes[0] = 0x47;
        // 0x41 joins the unit start bit 0x40 with the upper PID bits 0x01; with 0x23 from the next
        // byte the PID is 0x123. Both must be read even from packets without a payload.
        bytes[1] = 0x41;
        bytes[2] = 0x23;
        bytes[3] = c.byte3;
        bytes[4] = c.byte4;
        TsPacket packet;
        ReadTsPacket(bytes.data(), &packet);
        EXPECT_EQ(packet.pid, 0x123u);
        EXPECT_TRUE(packet.unitStart);
        // A null payload is how the reader reports that there is none, so the pointer difference
        // below is taken only when one is expected.
        EXPECT_EQ(packet.payload != nullptr, c.hasPayload);
        if (c.hasPayload) {
            EXPECT_EQ(packet.payload - bytes.data(), c.offset);
            EXPECT_EQ(packet.payloadLength, c.length);
        }
    }
}

// The section of a packet built by the test builders.
bool SectionOf(const Bytes& packetBytes, const uint8_t** section, uint32_t* length)
{
    // The section pointer points into packetBytes, so the caller's packet must outlive it. The
    // length counts the bytes from the section's start to the end of the payload, not the
    // section_length written in the table. A packet without payload gives false before
    // SectionInPayload sees a null pointer.
    TsPacket packet;
    ReadTsPacket(packetBytes.data(), &packet);
    return packet.payload && SectionInPayload(packet.payload, packet.payloadLength, section, length);
}

TEST(TsSections, ProgramAssociationListsEveryProgram)
{
    const Bytes packet = PatPacket({{0, 0x10}, {1, kTestPmtPid}, {7, 0x1FFE}});
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(SectionOf(packet, &section, &length));
    uint8_t header[8];
    std::vector<TsProgram> programs;
    ReadProgramAssociation(section, length, header, &programs);
    // An assertion that ends the test here, since the lines below index the list.
    ASSERT_EQ(programs.size(), 3u);
    // program 0 names the network table and is kept as well
    EXPECT_EQ(programs[0].programNumber, 0);
    EXPECT_EQ(programs[0].pid, 0x10);
    EXPECT_EQ(programs[1].pid, kTestPmtPid);
    EXPECT_EQ(programs[2].programNumber, 7);
    EXPECT_EQ(programs[2].pid, 0x1FFE);
    // The reader hands back the section's eight fixed bytes unchanged, ahead of the program
    // entries.
    EXPECT_EQ(Bytes(header, header + 8), Bytes(section, section + 8));

    // A section_length that claims more programs than the bytes hold.
    Bytes cut(section, section + 16);
    // The low 12 bits of these two bytes are section_length, now 0x3FF = 1023. Only 16 bytes are
    // at hand: 8 of header and two entries of 4, so two programs are expected. The vector still
    // holds three from the first call, so a count of 2 also shows that the list is replaced, not
    // appended to.
    cut[1] = 0xB3;
    cut[2] = 0xFF;
    ReadProgramAssociation(cut.data(), static_cast<uint32_t>(cut.size()), header, &programs);
    EXPECT_EQ(programs.size(), 2u);
}

TEST(TsSections, PointerFieldMustStayInsideThePayload)
{
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    // The pointer field 2 skips 0xAA and 0xBB, so the section starts at 1 + 2 = 3 and two of the
    // five bytes remain.
    const uint8_t skipTwo[] = {2, 0xAA, 0xBB, 0x00, 0xB0};
    ASSERT_TRUE(SectionInPayload(skipTwo, 5, &section, &length));
    EXPECT_EQ(section, skipTwo + 3);
    EXPECT_EQ(length, 2u);
    // Pointer 4 would start the section at byte 5 of a 4-byte payload. The second call, with
    // length 0, lacks even the pointer field.
    const uint8_t beyond[] = {4, 1, 2, 3};
    EXPECT_FALSE(SectionInPayload(beyond, 4, &section, &length));
    EXPECT_FALSE(SectionInPayload(beyond, 0, &section, &length));
}

TEST(TsSections, ProgramMapGivesEachPidItsStreamType)
{
    // The first stream carries six descriptor bytes, which the reader must step over to find the
    // next entry; a wrong step would garble the PIDs after it.
    const Bytes packet = PmtPacket(kTestPmtPid, {{0x1B, 0x100, {0x0A, 0x04, 'e', 'n', 'g', 0}},
                                                 {0x0F, 0x101, {}},
                                                 {0x03, 0x100, {}},  // a PID named again keeps its first type
                                                 {0x81, 0x1FF, {0x05, 0x00}}});
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(SectionOf(packet, &section, &length));
    // The entry 0x555 is absent from the table and must be gone afterwards: a successful read
    // replaces the map's contents instead of merging into them.
    std::map<uint32_t, uint8_t> streams = {{0x555, 0x02}};
    ASSERT_TRUE(ReadProgramMap(section, length, &streams));
    EXPECT_EQ(streams, (std::map<uint32_t, uint8_t>{{0x100, 0x1B}, {0x101, 0x0F}, {0x1FF, 0x81}}));

    // Another table on the map's PID leaves the map alone.
    const Bytes other = PmtPacket(kTestPmtPid, {{0x02, 0x300, {}}}, 0xC0);
    ASSERT_TRUE(SectionOf(other, &section, &length));
    EXPECT_FALSE(ReadProgramMap(section, length, &streams));
    // Still the three streams of the first table; reading the second would have brought in 0x300.
    EXPECT_EQ(streams.size(), 3u);
}

TEST(TsSections, ProgramMapReadsNoEntryBeyondTheBytesAtHand)
{
    std::vector<PmtStream> many;
    for (uint16_t k = 0; k < 40; ++k)
        many.push_back({0x0F, static_cast<uint16_t>(0x200 + k), {}});
    // 40 entries of 5 bytes do not fit one packet; the builder cuts the section.
    const Bytes packet = PmtPacket(kTestPmtPid, many);
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(SectionOf(packet, &section, &length));
    std::map<uint32_t, uint8_t> streams;
    ASSERT_TRUE(ReadProgramMap(section, length, &streams));
    // Twelve bytes precede the first entry, and the division drops an entry cut in the middle. For
    // a section of 183 bytes, (183 - 12) / 5 gives 34 entries with one byte left over.
    EXPECT_EQ(streams.size(), (length - 12) / 5);
    EXPECT_EQ(streams.begin()->first, 0x200u);
}

TEST(TsPes, HeaderFields)
{
    struct Case {
        const char* name;
        // In order: stream id, PTS, DTS and whether the packet states its length; -1 stands for an
        // absent time stamp. The header is 9 bytes plus 5 for each stamp, hence 9, 14 and 19.
        // 0x1FFFFFFFF is the largest value the 33 bits of a PTS can hold.
        PesOptions options;
        size_t payload;
        bool hasPts, hasDts;
        uint32_t headerLength, payloadLength;
    };
    const Case cases[] = {
        {"no time stamps, unbounded", {0xE0, -1, -1, false}, 100, false, false, 9, 0},
        {"PTS only", {0xE0, 0x1FFFFFFFF, -1, false}, 100, true, false, 14, 0},
        {"PTS and DTS, bounded", {0xC0, 3600, 900, true}, 100, true, true, 19, 100},
        {"bounded, no payload", {0xC0, 90000, -1, true}, 0, true, false, 14, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes pes = PesPacket(Bytes(c.payload, 0x11), c.options);
        PesHeader h;
        ASSERT_TRUE(ReadPesHeader(pes.data(), static_cast<uint32_t>(pes.size()), &h));
        EXPECT_EQ(h.streamId, c.options.streamId);
        EXPECT_EQ(h.headerLength, c.headerLength);
        // A payloadLength of 0 is ambiguous: it is expected both for an unbounded packet and for a
        // bounded one without payload. Only this flag tells them apart.
        EXPECT_EQ(h.bounded, c.options.bounded);
        EXPECT_EQ(h.payloadLength, c.payloadLength);
        // PES_packet_length counts from the byte after itself, so the first 6 bytes are left out:
        // 19 + 100 - 6 = 113 for the case with both stamps.
        EXPECT_EQ(h.packetLength, c.options.bounded ? pes.size() - 6 : 0u);
        EXPECT_EQ((h.times.flags & FRAME_HAS_PTS) != 0, c.hasPts);
        EXPECT_EQ((h.times.flags & FRAME_HAS_DTS) != 0, c.hasDts);
        if (c.hasPts) {
            EXPECT_EQ(h.times.pts, static_cast<uint64_t>(c.options.pts));
            // Without a DTS the decoding time falls back to the PTS.
            EXPECT_EQ(h.times.DecodingTime(), static_cast<uint64_t>(c.hasDts ? c.options.dts : c.options.pts));
        }
        if (c.hasDts) {
            EXPECT_EQ(h.times.dts, static_cast<uint64_t>(c.options.dts));
        }
    }
}

TEST(TsPes, HeadersThatCannotBeRead)
{
    const Bytes pes = PesPacket(Bytes(10, 0x11), {0xE0, 3600, 0, false});
    PesHeader h;
    Bytes noPrefix = pes;
    // Breaks the start code prefix 00 00 01 in its last byte.
    noPrefix[2] = 0x02;
    EXPECT_FALSE(ReadPesHeader(noPrefix.data(), static_cast<uint32_t>(noPrefix.size()), &h));
    // PES_header_data_length reaching beyond the bytes at hand
    Bytes longHeader = pes;
    // The header would end at 9 + 200 = 209, past the end of this small packet.
    longHeader[8] = 200;
    EXPECT_FALSE(ReadPesHeader(longHeader.data(), static_cast<uint32_t>(longHeader.size()), &h));
    // Eight bytes stop just short of byte 8, which holds PES_header_data_length.
    EXPECT_FALSE(ReadPesHeader(pes.data(), 8, &h));
    // Flags that promise a time stamp the header data does not hold.
    Bytes shortData = PesPacket(Bytes(10, 0x11), {0xE0, -1, -1, false});
    // Claims both PTS and DTS while the header data length stays 0, so the payload begins at byte
    // 9. The header is still accepted, but the flags must come back clear; otherwise payload bytes
    // would be taken for a time.
    shortData[7] = 0xC0;
    ASSERT_TRUE(ReadPesHeader(shortData.data(), static_cast<uint32_t>(shortData.size()), &h));
    EXPECT_EQ(h.times.flags, 0u);
}

// Private PES data is AC-3 by its descriptors: DVB's, ATSC's, or the
// registration 'AC-3'; other private data keeps its type.
TEST(TsSections, PrivateDataWithAnAc3DescriptorIsAc3)
{
    // In the second stream the AC-3 descriptor follows a language descriptor, so the whole loop
    // has to be walked. The last one has a matching tag but claims 9 bytes where none follow, and
    // so does not count.
    const Bytes packet = PmtPacket(kTestPmtPid, {{0x06, 0x101, {0x6A, 0x01, 0x00}},
                                                 {0x06, 0x102, {0x0A, 0x04, 'e', 'n', 'g', 0, 0x81, 0x00}},
                                                 {0x06, 0x103, {0x05, 0x04, 'A', 'C', '-', '3'}},
                                                 {0x06, 0x104, {0x05, 0x04, 'K', 'L', 'V', 'A'}},
                                                 // a descriptor longer than its loop is not read
                                                 {0x06, 0x105, {0x6A, 0x09}}});
    const uint8_t* section = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(SectionOf(packet, &section, &length));
    std::map<uint32_t, uint8_t> streams;
    ASSERT_TRUE(ReadProgramMap(section, length, &streams));
    // AC-3 found by descriptor is reported as 0x81, the same type ATSC streams state directly, so
    // users of the map need to know only one value.
    EXPECT_EQ(streams, (std::map<uint32_t, uint8_t>{{0x101, 0x81}, {0x102, 0x81}, {0x103, 0x81}, {0x104, 0x06},
                                                   {0x105, 0x06}}));
}

TEST(TsPes, Mpeg1HeaderForms)
{
    struct Case {
        const char* name;
        // For valid rows this is the whole rest of the header, so headerLength is 6 plus its size:
        // 6 + 4 + 5 = 15 with stuffing and buffer field.
        Bytes afterLength;  // the bytes after PES_packet_length
        bool valid;
        uint32_t headerLength;
        uint32_t flags;
        uint64_t pts, dts;
    };
    // The first argument is the four-bit mark ahead of the time: 2 for a lone PTS, 3 for a PTS
    // with a DTS after it, 1 for that DTS.
    const Bytes pts = MpegTimeField(2, 90000);
    const Bytes ptsOfPair = MpegTimeField(3, 93600);
    const Bytes dts = MpegTimeField(1, 90000);
    const Case cases[] = {
        {"no time stamp", {0x0F}, true, 7, 0, 0, 0},
        {"PTS only", pts, true, 11, FRAME_HAS_PTS, 90000, 0},
        {"PTS and DTS", Concat({ptsOfPair, dts}), true, 16, FRAME_HAS_PTS | FRAME_HAS_DTS, 93600, 90000},
        {"stuffing and the STD buffer field", Concat({Bytes{0xFF, 0xFF, 0x60, 0x2E}, pts}), true, 15, FRAME_HAS_PTS,
         90000, 0},
        {"PTS cut short", Bytes(pts.begin(), pts.begin() + 3), false, 0, 0, 0, 0},
        {"no header byte of either form", {0x00}, false, 0, 0, 0, 0},
        {"only stuffing", {0xFF, 0xFF}, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes pes = {0, 0, 1, 0xE0, 0, 0};
        pes.insert(pes.end(), c.afterLength.begin(), c.afterLength.end());
        const size_t payload = 3;
        pes.insert(pes.end(), payload, 0x42);
        const uint32_t length = static_cast<uint32_t>(pes.size() - 6);
        pes[4] = static_cast<uint8_t>(length >> 8);
        pes[5] = static_cast<uint8_t>(length);
        // An MPEG-2 header has the bits 10 at the top of byte 6. No row starts that way, so even
        // the invalid ones must not be taken for MPEG-2.
        EXPECT_FALSE(IsMpeg2PesHeader(pes.data(), static_cast<uint32_t>(pes.size())));
        PesHeader h;
        // Invalid rows end before the payload. Otherwise its 0x42 bytes could fill up the cut PTS,
        // or pass for a buffer field after the stuffing.
        const uint32_t available = static_cast<uint32_t>(c.valid ? pes.size() : 6 + c.afterLength.size());
        ASSERT_EQ(ReadMpeg1PesHeader(pes.data(), available, &h), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(h.headerLength, c.headerLength);
        // The stated length less the header bytes after it: for a lone PTS, 8 - 5 = 3.
        EXPECT_EQ(h.payloadLength, payload);
        EXPECT_EQ(h.times.flags, c.flags);
        // Times that are not present are expected as 0, not left unset.
        EXPECT_EQ(h.times.pts, c.pts);
        EXPECT_EQ(h.times.dts, c.dts);
    }
}

}  // namespace
}  // namespace vtest
