#!/usr/bin/env python3
"""Makes the seed corpora of the frame-processor, program-stream, QRPT,
MPEG-4 elementary stream, audio-frame, AVI, WAVE codings, fixed-block, fragmented-MP4 and AAC
transcoder fuzz harnesses (fuzz/corpus/<harness>) from small ffmpeg test
patterns, and those of the whole-conversion and probe harnesses from the seeds
of every format parser's harness. Needs ffmpeg with libx264; uses only the Python
standard library. The seeds are kept small so that the fuzzers mutate them
quickly.
"""
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ffmpeg(args, out):
    cmd = ["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + args + [out]
    subprocess.run(cmd, check=True)
    with open(out, "rb") as f:
        return f.read()


def start_codes(data):
    i = data.find(b"\x00\x00\x01")
    while i >= 0:
        yield i
        i = data.find(b"\x00\x00\x01", i + 1)


def h264_access_units(annexb):
    """Access units of a stream made with delimiters, without them."""
    starts = [p - 1 if p > 0 and annexb[p - 1] == 0 else p
              for p in start_codes(annexb) if p + 3 < len(annexb) and annexb[p + 3] & 0x1F == 9]
    units = [annexb[s:e] for s, e in zip(starts, starts[1:] + [len(annexb)])]
    return [u[6:] for u in units]


def mpeg4_pictures(es):
    """MPEG-4 Part 2 pictures, each VOP with the headers before it."""
    cuts, vop, header = [0], False, None
    for p in start_codes(es):
        if p + 3 >= len(es):
            break
        code = es[p + 3]
        if code == 0xB6:
            if vop:
                cuts.append(header if header is not None else p)
            vop, header = True, None
        elif vop and header is None and (code in (0xB0, 0xB3, 0xB5) or code <= 0x2F):
            header = p
    cuts.append(len(es))
    return [es[a:b] for a, b in zip(cuts, cuts[1:])]


def time_field(prefix, v):
    return bytes([prefix << 4 | ((v >> 30) & 7) << 1 | 1, (v >> 22) & 0xFF, ((v >> 15) & 0x7F) << 1 | 1,
                  (v >> 7) & 0xFF, (v & 0x7F) << 1 | 1])


def pack_header(scr):
    b = scr
    return bytes([0, 0, 1, 0xBA, 0x44 | ((b >> 27) & 0x38) | ((b >> 28) & 3), (b >> 20) & 0xFF,
                  ((b >> 12) & 0xF8) | 4 | ((b >> 13) & 3), (b >> 5) & 0xFF, ((b << 3) & 0xF8) | 4, 1,
                  0x01, 0x86, 0xA3, 0xF8])


def pes(stream_id, payload, pts=None):
    header = time_field(2, pts) if pts is not None else b""
    flags = 0x80 if pts is not None else 0
    return (bytes([0, 0, 1, stream_id]) + struct.pack(">H", 3 + len(header) + len(payload)) +
            bytes([0x80, flags, len(header)]) + header + payload)


def stream_map(entries):
    body = b"\xe0\xff" + struct.pack(">HH", 0, 4 * len(entries))
    body += b"".join(bytes([t, i, 0, 0]) for t, i in entries) + b"\x00" * 4
    return b"\x00\x00\x01\xbc" + struct.pack(">H", len(body)) + body


def camera_stream(pictures, video_type, audio, keys_every):
    """One pack per picture (the map before key frames, 1500-byte PES, only the
    first stamped), one per 320-byte audio chunk."""
    packs = []
    for i, picture in enumerate(pictures):
        pts = 90000 + 3600 * i
        pack = pack_header(pts)
        if i % keys_every == 0:
            pack += stream_map([(video_type, 0xE0), (0x90, 0xC0)])
        for pos in range(0, len(picture), 1500):
            pack += pes(0xE0, picture[pos:pos + 1500], pts if pos == 0 else None)
        packs.append((pts, pack))
    for k in range(0, len(audio), 320):
        pts = 90000 + k * 90000 // 8000
        packs.append((pts, pack_header(pts) + pes(0xC0, audio[k:k + 320], pts)))
    packs.sort(key=lambda p: p[0])
    return b"".join(p for _, p in packs) + b"\x00\x00\x01\xb9"


def payload_records(stream, sizes, stamped):
    """The assembler mode's input: each payload behind a two-byte length and a
    time-stamp byte (with eight time bytes when set)."""
    out, pos, k = b"", 0, 0
    while pos < len(stream):
        n = sizes[k % len(sizes)]
        chunk = stream[pos:pos + n]
        stamp = stamped and k % 2 == 0
        out += struct.pack(">HB", len(chunk), 1 if stamp else 0)
        if stamp:
            out += struct.pack("<II", 90000 + 3600 * k, 86400 + 3600 * k)
        out += chunk
        pos += n
        k += 1
    return out


def adts_frames(adts):
    frames, pos = [], 0
    while pos + 7 <= len(adts):
        length = ((adts[pos + 3] & 3) << 11) | (adts[pos + 4] << 3) | (adts[pos + 5] >> 5)
        if length < 7:
            break
        frames.append(adts[pos:pos + length])
        pos += length
    return frames


def mux_feed(stream, frames):
    """Frames for fuzz/mux_frame_feed.h: (video, key, codec index, payload) each."""
    out = bytearray([1 if stream else 0])
    for video, key, codec, payload in frames:
        # 90 picks 25 frames per second and 8000 Hz; 176x144, 16 bits, one channel.
        out += bytes([0, 0 if video else 1, 0 if key else 1, codec, 90]) + struct.pack("<HH", 176, 144)
        out += bytes([1, 1]) + struct.pack("<H", len(payload)) + payload
    return bytes(out)


def es_audio(payload, encoding=14, rate=0, long_header=False):
    """A 0x1F0 audio frame, with the 8- or 16-byte header."""
    return (b"\x00\x00\x01\xf0" + bytes([encoding, rate]) + struct.pack("<H", len(payload)) +
            (b"\x5a" * 8 if long_header else b"") + payload)


def qrpt(picture):
    return b"QRPT" + struct.pack("<I", len(picture)) + picture


def riff_chunk(fourcc, body):
    return fourcc + struct.pack("<I", len(body)) + body + (b"\x00" if len(body) % 2 else b"")


def avix_file(avi):
    """The chunks after "movi" once more, in a RIFF list of type AVIX behind
    the file, as a file over 1 GiB continues."""
    movi = avi.find(b"movi") + 4
    index = avi.find(b"idx1", movi)
    chunks = avi[movi:index] if index > 0 else avi[movi:]
    return avi + b"RIFF" + struct.pack("<I", len(chunks) + 16) + b"AVIX" + riff_chunk(b"LIST", b"movi" + chunks)


def fixed_blocks(es, audio, first_number):
    """1040-byte 0x1F2 blocks of the stream, a 16-byte-header audio frame after
    every second block."""
    out = b""
    for k, pos in enumerate(range(0, len(es), 1024)):
        payload = es[pos:pos + 1024].ljust(1024, b"\x00")
        out += (b"\x00\x00\x01\xf2\x00" + bytes([25 << 3]) + struct.pack("<HII", (96 // 16) << 3 | (64 // 16) << 9,
                                                                         1700000000, first_number + k) + payload)
        if k % 2 == 1 and audio:
            frame, audio = audio[:160], audio[160:]
            out += b"\x00\x00\x01\xf0" + bytes([14, 0]) + struct.pack("<H", len(frame)) + bytes(8) + frame
    return out


def avi_and_fixed_block_seeds(path, pictures, alaw):
    avi = ffmpeg(["-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=8000", "-t", "0.2", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                  "-threads", "1", "-bf", "0", "-g", "3", "-vtag", "H264", "-c:a", "pcm_alaw", "-ac", "1",
                  "-f", "avi"], path("s.avi"))
    write("avi_stream", "ffmpeg_h264_alaw", b"\x03\x11" + avi)
    write("avi_stream", "avix", b"\x40\x05" + avix_file(avi))
    write("avi_stream", "raw_movi", b"\x01\x02" + avi[avi.find(b"movi") + 9:])
    es = b"".join(pictures)
    write("fixed_block", "in_step", b"\x05\x11" + fixed_blocks(es, alaw[:960], 1))
    gap = fixed_blocks(es[:2048], b"", 1) + fixed_blocks(es[2048:], alaw[:480], 4)
    write("fixed_block", "sequence_gap", b"\x11\x03" + gap)


def riff_coding_seeds(path):
    """WAVE and AVI files whose codings only their format tags and fourccs
    name: extensible PCM, mu-law and MP3 in WAVE, raw AAC and MP3 in AVI."""
    tone = ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.3"]
    exact = ["-flags", "+bitexact", "-fflags", "+bitexact"]
    write("wave", "extensible_pcm", b"\x07\x31" + ffmpeg(
        ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=96000:duration=0.03", "-c:a", "pcm_s16le"] + exact,
        path("e.wav")))
    write("wave", "mulaw", b"\x02\x09" + ffmpeg(tone + ["-c:a", "pcm_mulaw"] + exact, path("u.wav")))
    write("wave", "mp3", b"\x01\x05" + ffmpeg(tone + ["-c:a", "libmp3lame", "-b:a", "8k"] + exact, path("m.wav")))
    pictures = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25"]
    write("avi_stream", "dx50_raw_aac", b"\x03\x21" + ffmpeg(
        pictures + ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000", "-t", "0.3", "-c:v", "mpeg4",
                    "-vtag", "DX50", "-c:a", "aac", "-b:a", "16k"] + exact + ["-f", "avi"], path("a.avi")))
    write("avi_stream", "xvid_mp3", b"\x11\x02" + ffmpeg(
        pictures + tone + ["-t", "0.3", "-c:v", "mpeg4", "-vtag", "XVID", "-c:a", "libmp3lame", "-b:a", "8k"] +
        exact + ["-f", "avi"], path("m.avi")))


def transcoder_frames(audio, encoding, size, channels):
    """The AAC transcoder harness's frames: a head (encoding index, rate byte,
    channels, capacity in 256-byte steps, length) before each payload; size 0
    cuts ADTS frames."""
    chunks = list(adts_frames(audio)) if size == 0 else [audio[k:k + size] for k in range(0, len(audio), size)]
    return b"".join(bytes([encoding, 0, channels, 0x40]) + struct.pack("<H", len(c)) + c for c in chunks)


def write(corpus, name, data):
    folder = os.path.join(ROOT, "fuzz", "corpus", corpus)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    with tempfile.TemporaryDirectory() as work:
        def path(name):
            return os.path.join(work, name)
        h264 = ffmpeg(["-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-frames:v", "6", "-c:v", "libx264",
                       "-pix_fmt", "yuv420p", "-threads", "1", "-x264-params",
                       "aud=1:keyint=3:min-keyint=3:scenecut=0:bframes=0", "-f", "h264"], path("v.h264"))
        mpeg4 = ffmpeg(["-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-frames:v", "6", "-c:v", "mpeg4",
                        "-g", "3", "-bf", "0", "-f", "m4v"], path("v.m4v"))
        alaw = ffmpeg(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.24", "-ac", "1",
                       "-f", "alaw"], path("a.alaw"))
        vob = ffmpeg(["-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-f", "lavfi", "-i",
                      "sine=frequency=440:sample_rate=32000", "-t", "0.3", "-c:v", "libx264", "-pix_fmt",
                      "yuv420p", "-threads", "1", "-bf", "2", "-g", "4", "-c:a", "mp2", "-ac", "1", "-f", "vob"],
                     path("p.vob"))
        aac = ffmpeg(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5", "-ac", "1",
                      "-c:a", "aac", "-f", "adts"], path("a.aac"))
        aac16 = ffmpeg(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=0.3", "-ac", "1",
                        "-c:a", "aac", "-f", "adts"], path("a16.aac"))
        pcm = ffmpeg(["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.2", "-ac", "2",
                      "-f", "s16le"], path("a.pcm"))
        units = h264_access_units(h264)
        pictures = mpeg4_pictures(mpeg4)
        enc11 = bytes([0, 0, 0, 1, 0x1C, 0x42, 0x17, 0x88, 0x21, 0x61, 0xA0, 0x5B, 0x80])

        write("frame_processors", "mpeg4_key", b"\x00" + pictures[0][:200])
        write("frame_processors", "h264_key", b"\x01" + units[0])
        write("frame_processors", "h264_predicted", b"\x01" + units[1])
        write("frame_processors", "encoding11_key", b"\x02" + enc11)
        write("frame_processors", "assembler_detect_h264", b"\x03" + payload_records(b"".join(units), [700, 33], True))
        write("frame_processors", "assembler_mpeg4", b"\x04" + payload_records(b"".join(pictures), [300, 5], True))
        write("frame_processors", "assembler_h264", b"\x05" + payload_records(b"".join(units), [1, 2, 400], False))
        write("frame_processors", "assembler_encoding11",
              b"\x06" + payload_records(enc11 * 3 + bytes([0, 0, 0, 1, 4, 9, 9]), [13, 7], True))

        # Video with AAC between the pictures, for the fragmented MP4 muxer (codec
        # indexes: 3 H.264, 0 MPEG-4 Part 2, 7 AAC).
        aac_frames = adts_frames(aac)
        for name, stream, codec, pictures_of in (("h264_aac_file", False, 3, units),
                                                 ("h264_aac_stream", True, 3, units),
                                                 ("mpeg4_aac_stream", True, 0, pictures)):
            frames = []
            for i, picture in enumerate(pictures_of):
                frames.append((True, i % 3 == 0, codec, picture[:1500]))
                if i < len(aac_frames):
                    frames.append((False, True, 7, aac_frames[i]))
            write("fmp4_muxer", name, mux_feed(stream, frames))

        # Program streams behind the harness's two block-size bytes.
        write("program_stream", "ffmpeg_vob_bframes", b"\x05\x11" + vob[:24576])
        write("program_stream", "camera_h264_g711", b"\x21\x07" + camera_stream(units, 0x1B, alaw, 3))
        write("program_stream", "camera_mpeg4_g711", b"\x02\x30" + camera_stream(pictures, 0x10, alaw, 3))
        write("aac_transcoder", "alaw_8000_mono", bytes([0, 0]) + transcoder_frames(alaw, 0, 320, 1))
        write("aac_transcoder", "pcm16_8000_stereo", bytes([0, 1]) + transcoder_frames(pcm, 2, 1280, 2))
        write("aac_transcoder", "aac_16000_mono", bytes([1, 0]) + transcoder_frames(aac16, 4, 0, 1))

        # Recorder formats around the same pictures and 40 ms of A-law per frame.
        chunks = [alaw[k:k + 320] for k in range(0, len(alaw), 320)]
        few = pictures[:4]
        write("qrpt", "pictures_g711", b"\x03\x11" + b"".join(qrpt(p) + es_audio(c) for p, c in zip(few, chunks)))
        write("mpeg4_es", "bare", b"\x09\x05" + b"".join(pictures))
        write("mpeg4_es", "with_audio", b"\x02\x40" + b"".join(p + es_audio(c, 22, 8) for p, c in zip(few, chunks)))
        write("embedded_es", "long_audio",
              b"\x04\x21" + b"".join(p + es_audio(c[:160], long_header=True) for p, c in zip(few, chunks)))
        lead = b"".join(es_audio(c) for c in chunks[:3])
        write("audio_frames", "then_mpeg4", b"\x01\x13" + lead + b"".join(few))
        write("audio_frames", "then_qrpt", b"\x05\x02" + lead + b"".join(qrpt(p) for p in few))
        write("audio_frames", "long_headers",
              b"\x00\x07" + b"".join(es_audio(c[:100], long_header=True) for c in chunks[:4]))
        avi_and_fixed_block_seeds(path, pictures, alaw)
        riff_coding_seeds(path)
    conversion_seeds()


# The format parsers' harnesses whose seeds are recordings behind two
# block-size bytes.
RECORDING_CORPORA = ["qrav", "private_frame", "qr_prefix", "wave", "transport_stream", "program_stream"]


def recordings():
    for corpus in RECORDING_CORPORA:
        folder = os.path.join(ROOT, "fuzz", "corpus", corpus)
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                yield corpus + "_" + name, f.read()[2:]


def conversion_seeds():
    """Each recording for the probe (behind block-size bytes) and for each
    whole conversion (behind a form byte and block-size bytes), the forms
    taken in turn."""
    for k, (name, data) in enumerate(recordings()):
        write("probe", name, bytes([k % 7, 3 + k]) + data)
        for corpus, forms in (("convert_mp4", 1), ("convert_flv", 4), ("convert_asf", 4)):
            write(corpus, name, bytes([k % forms, 5 + k, 11 * k % 256]) + data)



if __name__ == "__main__":
    sys.exit(main())
