// Audio frame headers that several subsystems read: ADTS for AAC, the MPEG
// audio frame header and the AC-3 sync frame header, with the AAC
// sampling-rate table.
#ifndef VINTREL_MEDIA_AUDIO_HEADER_H
#define VINTREL_MEDIA_AUDIO_HEADER_H

#include <cstddef>
#include <cstdint>

// The AAC frequency index of a sampling rate; -1 for a rate without one.
int32_t AacFrequencyIndex(uint32_t sampleRate);

struct AdtsHeader {
    uint32_t headerLength;  // 7, or 9 with a CRC
    uint32_t frameLength;   // aac_frame_length: header included
    uint32_t audioObjectType;
    uint32_t frequencyIndex;
    uint32_t sampleRate;  // 0 for a reserved index
    uint32_t channels;
};

// Reads the ADTS header at data (MPEG-4 FF F1/F0 or MPEG-2 FF F9/F8); false
// when there is none or its frame length is shorter than the header.
bool ReadAdtsHeader(const uint8_t* data, size_t length, AdtsHeader* header);

struct MpegAudioHeader {
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t frameSamples;
    uint32_t frameLength;  // bytes, header included; 0 for the free format
    bool mpeg1;            // MPEG-1 (32, 44.1 and 48 kHz) rather than MPEG-2 or 2.5
    uint32_t layer;        // 1, 2 or 3
};

// Reads an MPEG-1/2/2.5 audio frame header at data; false when there is none
// or it names a reserved version, layer, rate or bit rate.
bool ReadMpegAudioHeader(const uint8_t* data, size_t length, MpegAudioHeader* header);

// Samples of audio in one AC-3 sync frame.
constexpr uint32_t kAc3FrameSamples = 1536;

struct Ac3Header {
    uint32_t sampleRate;
    uint32_t channels;     // full-bandwidth channels plus the LFE channel
    uint32_t frameLength;  // bytes, header included
    // The fields an MP4 'dac3' box repeats.
    uint32_t fscod;
    uint32_t bsid;
    uint32_t bsmod;
    uint32_t acmod;
    uint32_t lfeon;
    uint32_t frmsizecod;
};

// Reads the AC-3 (ATSC A/52) sync frame header at data, 8 bytes at least;
// false when there is none or it names a reserved rate, size or an
// enhanced AC-3 bit stream.
bool ReadAc3Header(const uint8_t* data, size_t length, Ac3Header* header);

#endif
