#include "parse/core/input_formats.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "parse/core/parser_api.h"
#include "support/probe_sightings.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;

std::vector<const InputFormat*> Rows()
{
    size_t count = 0;
    const InputFormat* formats = InputFormats(&count);
    std::vector<const InputFormat*> rows;
    for (size_t i = 0; i < count; ++i)
        rows.push_back(&formats[i]);
    return rows;
}

// A row added with a key or a stream type that another row already holds
// would silently shadow it in the registry or in the name lookups.
TEST(InputFormats, KeysAndStreamTypesBelongToOneRowEach)
{
    std::map<uint32_t, std::string> keys;
    std::map<uint32_t, std::string> types;
    for (const InputFormat* f : Rows()) {
        SCOPED_TRACE(f->name);
        for (const Signature& s : f->signatures) {
            if (s.rule == SIGNATURE_UNUSED)
                continue;
            EXPECT_TRUE(keys.emplace(s.key, f->name).second) << std::hex << s.key << " also in " << keys[s.key];
            EXPECT_EQ(FormatOfSignature(s.key), f);
        }
        if (f->streamType == STREAM_NONE)
            continue;
        EXPECT_TRUE(types.emplace(f->streamType, f->name).second) << f->streamType;
        EXPECT_EQ(FormatOfStreamType(f->streamType), f);
    }
    EXPECT_EQ(FormatOfStreamType(STREAM_NONE), nullptr);
}

// The CLI calls a format without a parser "not converted"; one with a parser
// must be called converted, or its output would be refused.
TEST(InputFormats, ConvertedExactlyWhenAParserCutsIt)
{
    for (const InputFormat* f : Rows()) {
        SCOPED_TRACE(f->name);
        const bool hasSignature = f->signatures[0].rule != SIGNATURE_UNUSED;
        if (hasSignature) {
            EXPECT_EQ(f->converted, f->creator != nullptr);
        } else {
            EXPECT_EQ(f->creator, nullptr) << "a row without a signature is reached through another parser";
        }
        if (f->ofType != OF_TYPE_PROBED) {
            EXPECT_NE(f->streamType, STREAM_NONE);
        }
    }
}

// Every key of the table, fed to a probing stream parser, selects its row:
// the format reported is the row's stream type, from the parser the row's
// creator made or, without one, from the signature.
TEST(InputFormats, EveryKeySelectsItsRow)
{
    for (const InputFormat* f : Rows()) {
        for (const Signature& s : f->signatures) {
            if (s.rule == SIGNATURE_UNUSED)
                continue;
            SCOPED_TRACE(std::string(f->name) + ", key " + std::to_string(s.key));
            const Bytes sighting = vtest::ProbeSighting(s.key);
            ASSERT_FALSE(sighting.empty()) << "the test table lacks a sighting of this key";
            // A bare stream of NAL units counts only after nothing but zero bytes.
            const Bytes prefix(5, s.rule == SIGNATURE_NAL_STREAM ? 0x00 : 0x11);
            const Bytes input = vtest::Concat({prefix, sighting});
            const int32_t h = Parser_CreateStream(0x1000);
            ASSERT_NE(h, 0);
            Parser_InputData(h, input.data(), static_cast<uint32_t>(input.size()));
            uint32_t streamType = 99;
            uint32_t signature = 0;
            EXPECT_EQ(Parser_GetFormat(h, &streamType, &signature), PARSER_OK);
            EXPECT_EQ(signature, s.key);
            EXPECT_EQ(streamType, f->streamType);
            // The audio frame parser names no type of its own until it hands
            // the stream over to a video format's parser.
            const bool namesType = f->creator != nullptr && f->streamType != STREAM_ES_AUDIO;
            EXPECT_EQ(Parser_GetStreamType(h) != 0, namesType);
            EXPECT_EQ(Parser_Destroy(h), PARSER_OK);
        }
    }
}

}  // namespace
