/*
 * Splits a joined MPEG-4 stream into one record per picture and takes out the audio frames between
 * them. AcceptMagic stores the start code a frame begins with in m_magic, and both ParseHeader and
 * EmitFrame choose their path by it. A frame led by headers runs through its first picture and is
 * kept in m_keyFrame, which supplies fields to the bare pictures after it. The next accepted start
 * code closes a picture, or the end of the data while EndOfStream has m_endOfInput set.
 */
#include "parse/fixed_block_pictures.h"

#include <new>

#include "media/byte_reader.h"
#include "parse/key_frame_carry.h"
#include "parse/recorder_fields.h"

namespace {

constexpr uint32_t kVideoObject0 = 0x00000100u;
constexpr uint32_t kVideoObject1 = 0x00000101u;
constexpr uint32_t kSequenceStart = 0x000001B0u;
constexpr uint32_t kVop = 0x000001B6u;
constexpr uint32_t kAudio = 0x000001F0u;

// Bytes a picture's first start code must have behind it before it is read.
constexpr int64_t kPictureLead = 100;
constexpr uint32_t kAudioHeader = 16;

}  // namespace

bool CFixedBlockPictures::IsMagic(uint32_t window)
{
    return window == kVideoObject0 || window == kVideoObject1 || window == kSequenceStart || window == kVop ||
           window == kAudio;
}

bool CFixedBlockPictures::AcceptMagic(uint32_t window)
{
    if (!IsMagic(window))
        return false;
    m_magic = window;
    return true;
}

int64_t CFixedBlockPictures::FindMagic(CInputBuffer* input, int64_t from)
{
    for (int64_t p = input->FindStartCode(from); p >= 0; p = input->FindStartCode(p + 1)) {
        // The window is rebuilt from its last byte: B6 gives 0x1B6. Start codes that IsMagic
        // refuses, such as 0x120, are passed over and stay inside the frame around them.
        if (IsMagic(0x100u | input->ByteAt(p + 3)))
            return p;
    }
    // At the end of the input the size stands in for the position of the next start code.
    return m_endOfInput ? static_cast<int64_t>(input->Size()) : -1;
}

int32_t CFixedBlockPictures::EndOfStream(CInputBuffer* input, CFrameSink* sink)
{
    if (input == nullptr || sink == nullptr || input->Size() == 0)
        return 0;
    m_endOfInput = true;
    Parse(input, sink);
    m_endOfInput = false;
    return 0;
}

bool CFixedBlockPictures::ParseHeader(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    const int64_t available = static_cast<int64_t>(input->Size()) - pos;
    if (m_magic == kAudio) {
        if (available < kAudioHeader)
            return false;
        const uint32_t length = Le16(input->Range(pos + 6, 2));
        // With 320 bytes of audio this asks for 340, the last 4 being the next id, or for 336 at
        // the end of the input.
        if (available < int64_t{length} + kAudioHeader + (m_endOfInput ? 0 : 4))
            return false;
        const uint8_t* bytes = input->Range(pos, length + kAudioHeader);
        if (bytes == nullptr)
            return false;
        record->type = FRAME_TYPE_AUDIO;
        record->streamType = STREAM_ES_AUDIO;
        record->encoding = input->ByteAt(pos + 4);
        record->sampleRate = RecorderSampleRate(input->ByteAt(pos + 5));
        record->channels = 1;
        record->bitsPerSample = RecorderBitsPerSample(record->encoding);
        record->frameData = bytes;
        record->frameLength = length + kAudioHeader;
        record->payload = bytes + kAudioHeader;
        record->payloadLength = length;
        return true;
    }
    if (available < kPictureLead && !m_endOfInput)
        return false;
    record->type = FRAME_TYPE_VIDEO;
    record->encoding = ENC_MPEG4;
    int64_t picture = pos;
    if (m_magic == kVop) {
        static const uint32_t kKinds[4] = {VIDEO_INTRA, VIDEO_PREDICTED, VIDEO_BIDIRECTIONAL, VIDEO_PREDICTED};
        // The top two bits after the start code give the picture's kind: 0x40 selects entry 1,
        // predicted.
        record->subType = kKinds[input->ByteAt(pos + 4) >> 6];
        CarryKeyFrameFields(m_keyFrame, record);
    } else {
        // The headers run up to the first picture; the key frame ends after it.
        record->subType = VIDEO_INTRA;
        const int64_t leadLength = available < kPictureLead ? available : kPictureLead;
        const uint8_t* lead = input->Range(pos, leadLength);
        // Headers that cannot be read still yield a key frame, with 352 x 288 assumed.
        if (lead == nullptr || m_processor.GetPictureInfo(lead, static_cast<uint32_t>(leadLength), record) != 0) {
            record->width = 352;
            record->height = 288;
        }
        record->fieldMode = 2;
        picture = -1;
        // Looks for B6 alone, because IsMagic also accepts 0x100, which would end a frame begun by
        // 0x1B0 inside its own headers.
        for (int64_t p = input->FindStartCode(pos + 4); p >= 0; p = input->FindStartCode(p + 1)) {
            if (input->ByteAt(p + 3) == 0xB6) {
                picture = p;
                break;
            }
        }
        if (picture < 0)
            return false;
    }
    // With headers at 0, their picture at 40 and the next picture at 9000, the search starts at 44
    // and the frame is 9000 bytes long.
    const int64_t end = FindMagic(input, picture + 4);
    if (end < 0)
        return false;
    const int64_t length = end - pos;
    const uint8_t* bytes = input->Range(pos, length);
    if (bytes == nullptr)
        return false;
    record->streamType = STREAM_MPEG4_ES;
    record->frameData = bytes;
    record->payload = bytes;
    record->frameLength = static_cast<uint32_t>(length);
    record->payloadLength = static_cast<uint32_t>(length);
    return true;
}

int32_t CFixedBlockPictures::Validate(CInputBuffer* input, int32_t pos, FrameInfo* record)
{
    // Pictures end where the next start code begins, and the audio frames
    // of this format are taken as they come.
    (void)input;
    (void)pos;
    (void)record;
    return 0;
}

void CFixedBlockPictures::EmitFrame(FrameInfo* record)
{
    if (record->type == FRAME_TYPE_AUDIO) {
        record->sequence = m_audioSequence++;
    } else {
        record->sequence = m_videoSequence++;
        // A bare intra picture leaves m_keyFrame as it was; only a frame that began with headers
        // replaces it.
        if (m_magic != kVop)
            m_keyFrame = *record;
    }
    CFormatParser::EmitFrame(record);
}

CFormatParser* CreateFixedBlockPictures()
{
    return new (std::nothrow) CFixedBlockPictures();
}
