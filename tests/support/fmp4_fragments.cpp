/*
 * Reads a fragmented MP4 from the flat box list that ParseMp4Boxes returns, matching children to
 * parents by byte range. ReadFmp4 goes over the list first for tracks, durations and default
 * sample flags, then for each moof with its mdat. The second pass needs the first, because samples
 * without flags of their own take their track's default. A run that cannot be read ends the
 * reading with an error, while a layout mismatch sets error and keeps the fragment.
 */
#include "support/fmp4_fragments.h"

#include "support/mp4_boxes.h"

namespace vtest {

namespace {

uint32_t FullFlags(const Bytes& content)
{
    // The first four bytes hold an 8-bit version above 24 bits of flags.
    return GetU32BE(content, 0) & 0xFFFFFF;
}

void ReadTrack(const Bytes& bytes, const std::vector<Mp4Box>& boxes, const Mp4Box& trak, Fmp4File* file)
{
    Fmp4Track track;
    for (const Mp4Box& box : boxes) {
        // The list holds the boxes of all tracks, so only those that start inside this trak count.
        if (box.offset < trak.offset || box.offset >= trak.offset + trak.size)
            continue;
        const Bytes content = Mp4BoxContent(bytes, box);
        // Version 1 stores two 64-bit times before the id, version 0 two 32-bit ones: 4 + 8 + 8 =
        // 20 against 4 + 4 + 4 = 12. The time scale in mdhd sits at the same offsets.
        if (box.type == "tkhd")
            track.id = GetU32BE(content, content[0] == 1 ? 20 : 12);
        else if (box.type == "hdlr")
            track.handler.assign(content.begin() + 8, content.begin() + 12);
        else if (box.type == "mdhd")
            track.timeScale = GetU32BE(content, content[0] == 1 ? 20 : 12);
        else if (box.type == "elst" && GetU32BE(content, 4) > 0)
            track.editMediaTime = static_cast<int32_t>(GetU32BE(content, content[0] == 1 ? 16 : 12));
        else if (box.type == "stsz")
            track.tableSamples = GetU32BE(content, 8);
    }
    file->tracks.push_back(track);
}

uint32_t DefaultFlags(const Fmp4File& file, uint32_t trackId)
{
    for (const Fmp4Track& track : file.tracks) {
        if (track.id == trackId)
            return track.defaultFlags;
    }
    return 0;
}

// One traf: tfhd, tfdt and one trun.
bool ReadRun(const Bytes& bytes, const std::vector<Mp4Box>& boxes, const Mp4Box& traf, uint64_t moofOffset,
             const Fmp4File& file, Fmp4Run* run)
{
    bool haveTrun = false;
    uint32_t tfhdFlags = 0;
    for (const Mp4Box& box : boxes) {
        if (box.offset <= traf.offset || box.offset >= traf.offset + traf.size)
            continue;
        const Bytes content = Mp4BoxContent(bytes, box);
        if (box.type == "tfhd") {
            // The trun branch uses these flags and the track id, so the tfhd has to come first.
            // Without it the flags stay 0 and the trun is refused.
            tfhdFlags = FullFlags(content);
            run->trackId = GetU32BE(content, 4);
        } else if (box.type == "tfdt") {
            run->tfdtVersion = content[0];
            run->baseTime = content[0] == 1 ? GetU64BE(content, 4) : GetU32BE(content, 4);
        } else if (box.type == "trun") {
            const uint32_t flags = FullFlags(content);
            // Only what the muxer writes: a data offset, durations, sizes and optional flags.
            if ((flags & 0x301) != 0x301 || (flags & 0x804) != 0 || (tfhdFlags & 0x020000) == 0)
                return false;
            const uint32_t count = GetU32BE(content, 4);
            // The offset is signed and counts from the start of the moof: a moof at 1000 with
            // offset 108 puts the first sample at 1108.
            run->dataStart = moofOffset + static_cast<int32_t>(GetU32BE(content, 8));
            // Entries start after the flags, count and data offset, 4 bytes each. This relies on
            // the flag test above: first-sample flags would shift the start, and composition
            // offsets would lengthen each entry.
            size_t pos = 12;
            const uint32_t fallback = DefaultFlags(file, run->trackId);
            for (uint32_t i = 0; i < count; ++i) {
                Fmp4Sample sample;
                sample.duration = GetU32BE(content, pos);
                sample.size = GetU32BE(content, pos + 4);
                pos += 8;
                sample.flags = fallback;
                if (flags & 0x400) {
                    sample.flags = GetU32BE(content, pos);
                    pos += 4;
                }
                run->samples.push_back(sample);
            }
            haveTrun = true;
        }
    }
    return haveTrun;
}

}  // namespace

// The pointer aims into tracks, so it holds only while this object lives and the vector is
// unchanged.
const Fmp4Track* Fmp4File::Track(const std::string& handler) const
{
    for (const Fmp4Track& track : tracks) {
        if (track.handler == handler)
            return &track;
    }
    return nullptr;
}

std::vector<Fmp4Sample> Fmp4File::Samples(uint32_t trackId) const
{
    std::vector<Fmp4Sample> samples;
    for (const Fmp4Fragment& fragment : fragments) {
        for (const Fmp4Run& run : fragment.runs) {
            if (run.trackId == trackId)
                samples.insert(samples.end(), run.samples.begin(), run.samples.end());
        }
    }
    return samples;
}

Fmp4File ReadFmp4(const Bytes& bytes)
{
    Fmp4File file;
    const std::vector<Mp4Box> boxes = ParseMp4Boxes(bytes);
    for (const Mp4Box& box : boxes) {
        if (box.depth == 0)
            file.topLevel.push_back(box.type);
        // Media data can be large and no branch below reads it, so it is not copied.
        const Bytes content = box.type == "mdat" ? Bytes() : Mp4BoxContent(bytes, box);
        if (box.path == "moov") {
            file.initEnd = box.offset + box.size;
        } else if (box.path == "moov/trak") {
            ReadTrack(bytes, boxes, box, &file);
        } else if (box.path == "moov/mvhd") {
            file.mvhdDuration = GetU32BE(content, 16);
        } else if (box.path == "moov/mvex/mehd") {
            file.mehdDuration = content[0] == 1 ? GetU64BE(content, 4) : GetU32BE(content, 4);
        } else if (box.path == "moov/mvex/trex") {
            // Only tracks already read can receive their default flags, so a trex has an effect
            // only after its trak in the list.
            for (Fmp4Track& track : file.tracks) {
                if (track.id == GetU32BE(content, 4))
                    track.defaultFlags = GetU32BE(content, 20);
            }
        } else if (box.path == "mfra") {
            file.hasMfra = true;
        } else if (box.path == "mfra/tfra") {
            file.mfraEntries += GetU32BE(content, 12);
        }
    }
    // A fragment is a moof and the mdat that follows it, both whole.
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i].path != "moof")
            continue;
        const Mp4Box& moof = boxes[i];
        const Mp4Box* mdat = nullptr;
        for (size_t j = i + 1; j < boxes.size() && !mdat; ++j) {
            if (boxes[j].depth == 0)
                mdat = &boxes[j];
        }
        // The next top-level box has to be an mdat that touches the moof. Otherwise reading stops
        // without an error, so a file cut off inside its last fragment still gives the fragments
        // before it.
        if (!mdat || mdat->type != "mdat" || mdat->offset != moof.offset + moof.size)
            break;
        Fmp4Fragment fragment;
        fragment.moofOffset = moof.offset;
        fragment.end = mdat->offset + mdat->size;
        for (const Mp4Box& box : boxes) {
            if (box.offset <= moof.offset || box.offset >= moof.offset + moof.size)
                continue;
            if (box.type == "mfhd") {
                fragment.sequence = GetU32BE(Mp4BoxContent(bytes, box), 4);
            } else if (box.type == "traf") {
                Fmp4Run run;
                if (!ReadRun(bytes, boxes, box, moof.offset, file, &run)) {
                    file.error = "a traf without a run this reader knows";
                    return file;
                }
                fragment.runs.push_back(run);
            }
        }
        // The runs tile the mdat's payload.
        uint64_t at = mdat->offset + 8;
        // With an mdat at 1000 of size 308, runs of 200 and 100 bytes must start at 1008 and 1208,
        // and the second must end at 1308.
        for (const Fmp4Run& run : fragment.runs) {
            if (run.dataStart != at)
                file.error = "a run's data does not follow the one before it";
            for (const Fmp4Sample& sample : run.samples)
                at += sample.size;
        }
        if (at != fragment.end)
            file.error = "the runs do not fill their mdat";
        file.fragments.push_back(fragment);
    }
    return file;
}

}  // namespace vtest
