// The command-line tool when things go wrong: full disks, file-size limits,
// outputs that are the input or already exist, failed conversions,
// interruptions, devices and pipes. Every failure here is a real one that
// also holds for root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/media.h"
#include "support/qrav_builder.h"
#include "support/readers.h"
#include "support/test_env.h"

namespace {

using vtest::Bytes;
using vtest::Quote;

// Runs the built tool as a separate process under conditions that make it fail, and checks the
// exit code, the message and what is left on disk. Cli() goes through a shell, so a test can add
// redirections, limits and groups; PipedConversion forks the tool directly where a test must feed
// standard input and send a signal. Inputs are generated in a folder that belongs to the test
// process. Several tests loop over kTargets, which holds the seekable and the stream forms to the
// same rules. FifoReader collects what the tool writes into a named pipe.
const std::string kCli = VT_CLI_PATH;

std::string Dir()
{
    // Test processes run side by side: each works in its own folder.
    static const std::string dir = vtest::ScratchDir("cli_failures/" + std::to_string(getpid()));
    return dir;
}

struct CliResult {
    // The tests expect 0 for success, 1 when reading or writing fails, 2 for a refused command
    // line or output, 3 for an unrecognised input and 4 for a recognised input that gives no
    // output.
    int code;
    std::string messages;  // stdout and stderr
};

// Runs the tool through the shell; prefix goes before it (limits, traps).
CliResult Cli(const std::string& args, const std::string& prefix = "")
{
    CliResult r;
    // Only the tool's path is quoted. The arguments reach the shell as they are, which lets
    // callers write < and >> in them, but a path with special characters needs Quote at the call.
    r.code = vtest::Run(prefix + Quote(kCli) + " " + args, &r.messages);
    return r;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// lstat does not follow a symbolic link, so a dangling link still counts as existing.
bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Shows that a device node was not replaced: a tool that removed /dev/full and created a regular
// file there would pass Exists but fail this.
bool IsCharDevice(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// The result of the read is dropped, so a missing file is not reported here. Tests that must tell
// missing from empty ask Exists as well.
Bytes Read(const std::string& path)
{
    Bytes bytes;
    vtest::ReadFile(path, &bytes);
    return bytes;
}

// A QRAV recording of H.264 320x240 at 25 fps with A-law audio at 8 kHz.
Bytes MakeRecording(int frames)
{
    vtest::H264Options o;
    o.width = 320;
    o.height = 240;
    o.frames = frames;
    o.gop = 25;
    // The audio lasts as long as the video: 50 frames give 50 / 25.0 = 2 s. The divisor is
    // floating point so that a count that is not a multiple of 25 keeps its fraction of a second.
    Bytes audio = vtest::MakeAudio("alaw", 8000, 1, frames / 25.0);
    // A-law has 8 bits a sample in the stream: the builder interleaves by that.
    return vtest::MakeQravStream(vtest::SplitAccessUnits(vtest::MakeH264(o)), 320, 240, 25, vtest::kQravVideoH264,
                                 audio, vtest::kQravAudioAlaw, 8000, 1, 8, 320);
}

// Two seconds of video and audio, written on the first call and shared by the tests of this
// process. Treat it as read-only; the test that risks overwriting its input works on a copy.
const std::string& Sample()
{
    static const std::string path = [] {
        std::string p = Dir() + "/sample.qrav";
        vtest::WriteFile(p, MakeRecording(50));
        return p;
    }();
    return path;
}

// Only predicted frames: recognised, but no muxer ever gets its key frame.
const std::string& KeylessSample()
{
    static const std::string path = [] {
        vtest::H264Options o;
        o.frames = 12;
        // A group of 100 over 12 frames puts the only key frame at the start. The loop below
        // begins at 1 to leave it out.
        o.gop = 100;
        std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(o));
        std::vector<vtest::QravFrame> frames;
        for (size_t i = 1; i < units.size(); ++i) {
            vtest::QravFrame f;
            f.kind = vtest::kQravPredicted;
            // Numbers follow the position in the encoded stream, so there is no jump between
            // frames that could count as a loss.
            f.sequence = static_cast<uint32_t>(i);
            f.payload = units[i];
            f.records = vtest::QravPayloadCheck(vtest::kQravCheckCrc, f.payload);
            frames.push_back(f);
        }
        std::string p = Dir() + "/keyless.qrav";
        vtest::WriteFile(p, vtest::BuildQravStream(frames));
        return p;
    }();
    return path;
}

// Returns the path so that a call can stand inside a case table or a command string. A name used
// twice replaces the earlier content.
std::string WriteInput(const std::string& name, const Bytes& bytes)
{
    std::string path = Dir() + "/" + name;
    vtest::WriteFile(path, bytes);
    return path;
}

// The containers with the options that choose them.
struct Target {
    const char* name;
    // Pasted unquoted into the command, so the shell splits it into separate arguments.
    const char* options;
    // The stream forms share the extension of the seekable ones, so a path built from it alone is
    // used by two rows.
    const char* ext;
};

// MP4 has no stream row because the tool refuses to write it to standard output, as
// StandardOutputTakesTheFlvStreamForm checks.
const Target kTargets[] = {
    {"mp4", "--to mp4", "mp4"},
    {"flv", "--to flv", "flv"},
    {"asf", "--to asf", "asf"},
    {"flv stream form", "--to flv --stream", "flv"},
    {"asf stream form", "--to asf --stream", "asf"},
};

// Ignored SIGXFSZ turns the limit into a failing write (EFBIG) instead of a
// killed process.
std::string FileSizeLimit(uint64_t bytes)
{
    // The result is a prefix for Cli. The trap holds across exec, since ignored signals are
    // inherited, and prlimit then starts the tool with the limit. The trailing space separates the
    // number from the tool's path.
    return "trap '' XFSZ; prlimit --fsize=" + std::to_string(bytes) + " ";
}

TEST(CliFailuresTest, FullDeviceIsReportedWithItsReasonAndKept)
{
    for (const Target& t : kTargets) {
        // Writes to /dev/full fail with ENOSPC, for root too, so no disk has to be filled. The
        // command has no -y: a device is not treated as an existing output that needs it.
        CliResult r = Cli(std::string("convert -q ") + t.options + " " + Sample() + " -o /dev/full");
        EXPECT_EQ(r.code, 1) << t.name << ": " << r.messages;
        EXPECT_TRUE(Contains(r.messages, "vintrel: writing /dev/full failed: No space left on device"))
            << t.name << ": " << r.messages;
        EXPECT_TRUE(IsCharDevice("/dev/full")) << t.name;
    }
}

TEST(CliFailuresTest, FileSizeLimitStopsTheOutputAndIsReported)
{
    // Without prlimit the shell itself would fail, and the exit codes below would say nothing
    // about the tool.
    ASSERT_TRUE(vtest::HaveTool("prlimit"));
    for (const Target& t : kTargets) {
        // The stream forms get an extra s, as in limited-flvs.flv against limited-flv.flv, so the
        // two forms of a container do not share a file.
        std::string out = Dir() + "/limited-" + t.ext + (Contains(t.options, "stream") ? "s." : ".") + t.ext;
        // A run without a limit comes first, because the limit is taken from the size of this
        // target's complete output.
        ASSERT_EQ(Cli(std::string("convert -q -y ") + t.options + " " + Sample() + " -o " + Quote(out)).code, 0);
        // Half of what the conversion writes: what was written stays, cut at the limit.
        const uint64_t kLimit = Read(out).size() / 2;
        CliResult r = Cli(std::string("convert -q -y ") + t.options + " " + Sample() + " -o " + Quote(out),
                          FileSizeLimit(kLimit));
        EXPECT_EQ(r.code, 1) << t.name << ": " << r.messages;
        EXPECT_TRUE(Contains(r.messages, "vintrel: writing " + out + " failed: File too large"))
            << t.name << ": " << r.messages;
        ASSERT_TRUE(Exists(out)) << t.name;
        EXPECT_GT(Read(out).size(), 0u) << t.name;
        // For a complete output of 60001 bytes the limit is 30000, and the cut file may hold 1 to
        // 30000 bytes.
        EXPECT_LE(Read(out).size(), kLimit) << t.name;

        // Too small for the first frame: nothing was written, so nothing is left.
        std::string tiny = Dir() + "/tiny." + t.ext;
        r = Cli(std::string("convert -q -y ") + t.options + " " + Sample() + " -o " + Quote(tiny), FileSizeLimit(100));
        EXPECT_EQ(r.code, 1) << t.name << ": " << r.messages;
        EXPECT_TRUE(Contains(r.messages, "failed: File too large")) << t.name << ": " << r.messages;
        EXPECT_FALSE(Exists(tiny)) << t.name;
    }
}

TEST(CliFailuresTest, MessagesCarryTheSystemsReason)
{
    // A path below a regular file fails with ENOTDIR whoever asks, whereas a folder without write
    // permission would not stop root.
    std::string blocker = WriteInput("regular-file", {1, 2, 3});
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    const Case kCases[] = {
        // the parent of the output is a regular file
        {"convert -q " + Sample() + " -o " + blocker + "/out.flv", 1,
         "vintrel: cannot create " + blocker + "/out.flv: Not a directory"},
        {"convert -q --stream " + Sample() + " -o " + blocker + "/out.flv", 1,
         "vintrel: cannot create " + blocker + "/out.flv: Not a directory"},
        // the input is a directory or missing
        {"convert -q " + Dir() + " -o " + Dir() + "/dir.flv", 1, "vintrel: cannot read " + Dir() + ": Is a directory"},
        {"probe " + Dir(), 1, "vintrel: cannot read " + Dir() + ": Is a directory"},
        {"probe /nonexistent/input.qrav", 1, "vintrel: cannot read /nonexistent/input.qrav: No such file or directory"},
    };
    for (const Case& c : kCases) {
        CliResult r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        EXPECT_TRUE(Contains(r.messages, c.message)) << c.args << ": " << r.messages;
    }
    EXPECT_FALSE(Exists(Dir() + "/dir.flv"));
}

TEST(CliFailuresTest, TheInputIsNeverOverwritten)
{
    const Bytes original = Read(Sample());
    // A copy with an .flv name but QRAV content. The tool could convert it, so a refusal must come
    // from noticing that input and output are the same file.
    std::string self = WriteInput("self.flv", original);
    std::string link = Dir() + "/link-to-self.flv";
    std::string hard = Dir() + "/hard-link-to-self.flv";
    // symlink and link fail when the name exists, so a repeated run in the same folder needs the
    // old ones gone.
    unlink(link.c_str());
    unlink(hard.c_str());
    ASSERT_EQ(symlink(self.c_str(), link.c_str()), 0);
    // The local variable link hides the function of that name, hence the :: in front.
    ASSERT_EQ(::link(self.c_str(), hard.c_str()), 0);
    struct Case {
        std::string args;
        std::string named;  // the output the message names
    };
    // The message names the output as it was typed: with -o on the symbolic link it gives the
    // link's path, not the target's. Adding -y does not lift the refusal.
    const Case kCases[] = {
        {"convert --to flv " + self + " -o " + self, self},
        {"convert --to flv -y " + self + " -o " + self, self},
        {"convert --to flv -y " + self + " -o " + link, link},  // through a symbolic link
        {"convert --to flv -y " + link + " -o " + self, self},
        {"convert --to flv -y " + hard + " -o " + self, self},  // another name of the same file
        {"convert --to flv -y --stream " + self + " -o " + self, self},
        {"convert --to flv -y - -o " + self + " < " + self, self},  // standard input redirected from it
        {"convert --to flv - -o - < " + self + " >> " + self + "; }", "standard output"},
    };
    // The appending case ends in a closing brace and its prefix opens the matching group, so the
    // redirections inside belong to the tool alone.
    for (const Case& c : kCases) {
        // Messages of the appending case must not go into the file.
        CliResult r = Cli(c.args, Contains(c.args, "}") ? "{ " : "");
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_TRUE(Contains(r.messages, "vintrel: " + c.named +
                                             " is the input; converting a file onto itself would destroy it"))
            << c.args << ": " << r.messages;
        // Compared after each case, since the cases share one file and damage from one would spoil
        // the input of the next.
        EXPECT_EQ(Read(self), original) << c.args;
    }
}

TEST(CliFailuresTest, AnExistingOutputNeedsY)
{
    for (const Target& t : kTargets) {
        std::string out = Dir() + "/existing." + t.ext;
        const Bytes old = {'o', 'l', 'd'};
        // Written anew for each row: an earlier row with the same extension has replaced it with a
        // converted file.
        ASSERT_TRUE(vtest::WriteFile(out, old));
        CliResult r = Cli(std::string("convert -q ") + t.options + " " + Sample() + " -o " + out);
        EXPECT_EQ(r.code, 2) << t.name;
        EXPECT_TRUE(Contains(r.messages, "vintrel: " + out + " exists; use -y to overwrite")) << r.messages;
        EXPECT_EQ(Read(out), old) << t.name;

        r = Cli(std::string("convert -q -y ") + t.options + " " + Sample() + " -o " + out);
        EXPECT_EQ(r.code, 0) << t.name << ": " << r.messages;
        vtest::ProbeReport probe = vtest::ProbeOutput(out);
        EXPECT_TRUE(probe.ok && probe.Find("video")) << t.name << ": " << probe.raw;
    }
}

TEST(CliFailuresTest, FailedConversionsLeaveNoFileAndKeepAnOldOne)
{
    // Null packets (PID 0x1FFF, payload only): a transport stream without a frame.
    Bytes packets(188 * 3, 0xFF);
    for (size_t i = 0; i < packets.size(); i += 188) {
        packets[i] = 0x47;
        packets[i + 1] = 0x1F;
        packets[i + 3] = 0x10;
    }
    Bytes noise(5000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i * 7919 >> 3);
    // Random bytes from a fixed seed, longer than the probe's buffer: every
    // key turns up in them somewhere, with no frame behind it.
    std::mt19937 generator(20240301);
    Bytes random(6u << 20);
    for (uint8_t& b : random)
        b = static_cast<uint8_t>(generator());
    const std::string mp4Input = Dir() + "/input.mp4";
    ASSERT_EQ(vtest::Run("ffmpeg -v error -y -f lavfi -i testsrc=d=1:s=160x120 " + Quote(mp4Input)), 0);
    struct Case {
        const char* name;
        std::string input;
        int code;
        std::string message;
    };
    const Case kCases[] = {
        {"unrecognised", WriteInput("noise.bin", noise), 3, "the input format was not recognised"},
        {"random bytes", WriteInput("random.bin", random), 3, "the input format was not recognised"},
        {"empty", WriteInput("empty.bin", {}), 3, "the input format was not recognised"},
        {"no frame written", KeylessSample(), 4, "video not written: no key frame arrived"},
        {"no stream parser", WriteInput("packets.ts", packets), 4, ""},
        {"MP4 input", mp4Input, 4, "recognised but not converted"},
    };
    for (const Case& c : kCases) {
        for (const Target& t : kTargets) {
            std::string fresh = Dir() + "/failed-fresh." + t.ext;
            unlink(fresh.c_str());
            CliResult r = Cli(std::string("convert -q ") + t.options + " " + Quote(c.input) + " -o " + fresh);
            EXPECT_EQ(r.code, c.code) << c.name << ", " << t.name << ": " << r.messages;
            EXPECT_TRUE(Contains(r.messages, c.message)) << c.name << ": " << r.messages;
            EXPECT_FALSE(Exists(fresh)) << c.name << ", " << t.name;
            // With -y the old file is not touched before a frame is written, so it stays as it was.
            std::string kept = Dir() + "/failed-kept." + t.ext;
            const Bytes important = {'i', 'm', 'p', 'o', 'r', 't', 'a', 'n', 't', '\n'};
            ASSERT_TRUE(vtest::WriteFile(kept, important));
            r = Cli(std::string("convert -q -y ") + t.options + " " + Quote(c.input) + " -o " + kept);
            EXPECT_EQ(r.code, c.code) << c.name << ", " << t.name;
            EXPECT_EQ(Read(kept), important) << c.name << ", " << t.name;
        }
    }
}

// Reads a named pipe while a conversion writes it. The pipe is open for
// reading before the writer comes, so no byte is lost whenever it starts.
class FifoReader {
public:
    // With O_NONBLOCK the open returns at once although no writer exists. A blocking open would
    // wait here for a tool that has not been started.
    explicit FifoReader(const std::string& path) : m_fd(open(path.c_str(), O_RDONLY | O_NONBLOCK))
    {
        // Started in the body, when the members are initialised, because Drain uses m_fd,
        // m_writerDone and m_bytes at once.
        m_thread = std::thread([this] { Drain(); });
    }
    ~FifoReader()
    {
        // A test that left early has not joined the thread, and destroying a joinable std::thread
        // ends the process. The descriptor is closed only afterwards, as Drain still reads from
        // it.
        if (m_thread.joinable())
            Finish();
        if (m_fd >= 0)
            close(m_fd);
    }
    // Call once the writer has ended: everything it wrote.
    Bytes Finish()
    {
        // The flag goes first: Drain does not end without it, and join would wait for ever. After
        // the join the thread no longer touches m_bytes. A second call would join a finished
        // thread again and throw.
        m_writerDone = true;
        m_thread.join();
        return m_bytes;
    }

private:
    void Drain()
    {
        uint8_t chunk[65536];
        while (m_fd >= 0) {
            // Loaded before the read, not after: if the flag was already set and the read then
            // finds nothing, nothing more can come. In the other order, bytes written between an
            // empty read and the flag would be lost.
            const bool done = m_writerDone;
            const ssize_t n = read(m_fd, chunk, sizeof chunk);
            if (n > 0) {
                m_bytes.insert(m_bytes.end(), chunk, chunk + n);
                continue;
            }
            // No writer and none to come: the pipe is drained.
            if (n == 0 && done)
                return;
            // Reached with 0 while no writer has the pipe open, or with -1 while a writer has it
            // open but has sent nothing. Before the flag is set, neither means the end.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    int m_fd;
    std::atomic<bool> m_writerDone{false};
    Bytes m_bytes;
    std::thread m_thread;
};

TEST(CliFailuresTest, DevicesAndPipesAreWrittenAsTheyAreAndNeverRemoved)
{
    for (const Target& t : kTargets) {
        CliResult r = Cli(std::string("convert -q ") + t.options + " " + Sample() + " -o /dev/null");
        EXPECT_EQ(r.code, 0) << t.name << ": " << r.messages;
        // A failed conversion removes nothing that is not its own regular file.
        r = Cli(std::string("convert -q ") + t.options + " " + WriteInput("junk.bin", Bytes(3000, 0x11)) +
                " -o /dev/null");
        EXPECT_EQ(r.code, 3) << t.name;
        EXPECT_TRUE(IsCharDevice("/dev/null")) << t.name;
    }

    std::string fifo = Dir() + "/pipe.flv";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string regular = Dir() + "/stream-form.flv";
    ASSERT_EQ(Cli("convert -q -y --stream " + Sample() + " -o " + regular).code, 0);
    {
        // Each block has a reader of its own, created before the tool runs, because an ordinary
        // open for writing waits until the pipe has a reader.
        FifoReader reader(fifo);
        CliResult r = Cli("convert -q --stream " + Sample() + " -o " + fifo);
        EXPECT_EQ(r.code, 0) << r.messages;
        EXPECT_EQ(reader.Finish(), Read(regular));
    }
    {
        FifoReader reader(fifo);
        CliResult r = Cli("convert -q --stream " + WriteInput("junk2.bin", Bytes(3000, 0x22)) + " -o " + fifo);
        EXPECT_EQ(r.code, 3) << r.messages;
        EXPECT_TRUE(reader.Finish().empty());
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(CliFailuresTest, StandardOutputTakesTheFlvStreamForm)
{
    std::string plain = Dir() + "/stdout-default.flv";
    std::string named = Dir() + "/stdout-named.flv";
    // There is neither --to nor a file name to judge by, so the tool must choose FLV by itself and
    // match the run that asks for it.
    ASSERT_EQ(Cli("convert -q " + Sample() + " -o - > " + plain).code, 0);
    ASSERT_EQ(Cli("convert -q --to flv " + Sample() + " -o - > " + named).code, 0);
    // Guards the comparison below, which two empty files would pass.
    EXPECT_GT(Read(plain).size(), 1000u);
    EXPECT_EQ(Read(plain), Read(named));
    vtest::ProbeReport probe = vtest::ProbeOutput(plain);
    EXPECT_EQ(probe.formatName, "flv") << probe.raw;

    CliResult r = Cli("convert -q --to mp4 " + Sample() + " -o -");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(Contains(r.messages, "MP4 needs a seekable file")) << r.messages;
}

// Builds a QRAV stream frame by frame: H.264 video numbered by seq (a jump is
// a gap the recorder reports), optionally one frame with a bad header
// checksum, and A-law audio frames after every fifth picture.
Bytes RecordingWithLossAndDamage(const std::vector<uint32_t>& seq, size_t damaged)
{
    vtest::H264Options o;
    o.width = 176;
    o.height = 144;
    o.frames = static_cast<int>(seq.size());
    o.gop = 5;
    std::vector<Bytes> units = vtest::SplitAccessUnits(vtest::MakeH264(o));
    std::vector<vtest::QravFrame> frames;
    for (size_t i = 0; i < units.size() && i < seq.size(); ++i) {
        vtest::QravFrame f;
        // The number comes from the caller and the picture from the encoder, so a jump in the
        // numbers removes no picture from the encoded video.
        f.sequence = seq[i];
        f.payload = units[i];
        // Matches the group of 5 above: pictures 0, 5, 10 and so on are key frames and carry size
        // and format records, the others do not.
        if (i % 5 == 0) {
            f.kind = vtest::kQravIntra;
            vtest::Append(&f.records, vtest::QravSize82(0, 176, 144));
            vtest::Append(&f.records, vtest::QravVideoFormat(vtest::kQravVideoH264, 25));
        } else {
            f.kind = vtest::kQravPredicted;
        }
        vtest::Append(&f.records, vtest::QravPayloadCheck(vtest::kQravCheckCrc, f.payload));
        // damaged is a position in seq, not a sequence number. A position past the end damages
        // nothing.
        f.checksumDelta = i == damaged ? 1 : 0;
        frames.push_back(f);
        if (i % 5 == 4) {
            vtest::QravFrame a;
            a.kind = vtest::kQravAudio;
            // Audio has its own numbering: i = 4, 9 and 14 give 0, 1 and 2.
            a.sequence = static_cast<uint32_t>(i / 5);
            // 1600 bytes at 8000 a second are 0.2 s, the time of the five pictures before it at 25
            // fps.
            a.payload = Bytes(1600, 0xD5);
            a.records = vtest::QravAudioFormat(1, vtest::kQravAudioAlaw, vtest::QravSampleRateIndex(8000));
            vtest::Append(&a.records, vtest::QravPayloadCheck(vtest::kQravCheckCrc, a.payload));
            frames.push_back(a);
        }
    }
    return vtest::BuildQravStream(frames);
}

TEST(CliFailuresTest, SummaryCountsLostFramesApartFromDroppedOnes)
{
    // Frames 10 to 14 never arrived; frame 7 fails its header checksum.
    std::vector<uint32_t> seq;
    for (uint32_t i = 0; i < 20; ++i)
        seq.push_back(i < 10 ? i : i + 5);
    std::string input = WriteInput("lossy.qrav", RecordingWithLossAndDamage(seq, 7));
    CliResult r = Cli("convert -y " + input + " -o " + Dir() + "/lossy.flv");
    EXPECT_EQ(r.code, 0) << r.messages;
    EXPECT_TRUE(Contains(r.messages, "QRAV stream: H.264 video 20 frames, 19 written; G.711 A-law audio 4 frames, 4 "
                                     "written; dropped: 1 for failed checks, 5 lost by the recorder;"))
        << r.messages;
    // The JSON says the same per stream: the lost frames are the video's.
    r = Cli("convert -q -y --json " + input + " -o " + Dir() + "/lossy.flv");
    EXPECT_EQ(r.code, 0) << r.messages;
    nlohmann::json report = nlohmann::json::parse(r.messages, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.messages;
    ASSERT_EQ(report["streams"].size(), 2u) << r.messages;
    const nlohmann::json& video = report["streams"][0];
    EXPECT_EQ(video["codec"], "H.264");
    EXPECT_EQ(video["frames"], 20);
    EXPECT_EQ(video["written"], 19);
    EXPECT_EQ(video["dropped"]["failedChecks"], 1);
    EXPECT_EQ(video["dropped"]["recorderLost"], 5);
    EXPECT_TRUE(video["reason"].is_null());
    EXPECT_EQ(report["streams"][1]["written"], 4);
    EXPECT_EQ(report["dropped"]["failedChecks"], 1);
}

TEST(CliFailuresTest, PlainProbeNamesNumbersInWords)
{
    std::vector<uint32_t> seq;
    // Gives 0 to 5 and then 9 to 12, so 6, 7 and 8 are missing.
    for (uint32_t i = 0; i < 10; ++i)
        seq.push_back(i < 6 ? i : i + 3);
    std::string input = WriteInput("words.qrav", RecordingWithLossAndDamage(seq, 2));
    CliResult r = Cli("probe " + input);
    EXPECT_EQ(r.code, 0);
    const char* kWords[] = {
        "format: QRAV stream",
        "#0 video key frame, H.264, seq 0",
        "video predicted frame, H.264, seq 1",
        "; dropped: header checksum mismatch (status 3)",
        "gap marker: the recorder lost frames",
        "audio, G.711 A-law, seq 0",
        "8000 Hz 16 bit 1 ch",
    };
    for (const char* words : kWords)
        EXPECT_TRUE(Contains(r.messages, words)) << words << "\n" << r.messages;
    EXPECT_FALSE(Contains(r.messages, " enc ")) << r.messages;

    // The JSON keeps the numbers.
    CliResult json = Cli("probe --json " + input);
    bool sawGap = false;
    std::istringstream lines(json.messages);
    std::string line;
    while (std::getline(lines, line)) {
        // The text also holds standard error, so a line may not be JSON. With exceptions off,
        // parse returns a discarded value for it, which is_object rejects.
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("kind", "") == "frame" && j.value("status", 0) == 7)
            sawGap = j["payloadLength"] == 0 && j["type"] == 1;
    }
    EXPECT_TRUE(sawGap) << json.messages;
}

// A conversion started with its standard input from a pipe that the test
// writes, or with the named pipe fifo among its inputs, which the test then
// writes instead; standard error goes to a file.
class PipedConversion {
public:
    PipedConversion(const std::vector<std::string>& args, const std::string& errPath, const std::string& fifo = "")
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        std::vector<std::string> all = {kCli};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[0], STDIN_FILENO);
            close(fds[0]);
            close(fds[1]);
            int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(err, STDERR_FILENO);
            // What the test runner ignores or blocks must not reach the tool.
            signal(SIGINT, SIG_DFL);
            signal(SIGTERM, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(fds[0]);
        m_input = fds[1];
        if (!fifo.empty()) {
            close(m_input);
            // Opens once the tool opens its end.
            m_input = open(fifo.c_str(), O_WRONLY);
        }
    }
    ~PipedConversion()
    {
        if (m_input >= 0)
            close(m_input);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    bool Started() const { return m_pid > 0 && m_input >= 0; }

    bool Write(const uint8_t* data, size_t length)
    {
        // A write may take only part of the data and blocks while the pipe is full, so this
        // returns once the tool has read enough for the rest to fit.
        while (length > 0) {
            ssize_t n = write(m_input, data, length);
            if (n <= 0)
                return false;
            data += n;
            length -= static_cast<size_t>(n);
        }
        return true;
    }

    // True once the tool has taken every byte written into the pipe.
    bool WaitUntilConsumed()
    {
        for (int i = 0; i < 6000; ++i) {
            int unread = -1;
            // An empty pipe shows that the tool has read the bytes, not that it has finished with
            // them. The 6000 rounds of 10 ms allow about a minute.
            if (ioctl(m_input, FIONREAD, &unread) == 0 && unread == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The exit status after the signal, or -1 when the tool did not end.
    int Interrupt(int signal)
    {
        // The write end stays open meanwhile, so the tool ends because of the signal and not
        // because its input ran out.
        kill(m_pid, signal);
        for (int i = 0; i < 6000; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Once reaped, the process number may be given to another process, so the
                // destructor must not kill it.
                m_reaped = true;
                // A tool killed by the signal instead of handling it gives 1000 plus the number,
                // 1002 for SIGINT, which cannot be mistaken for an exit code of 130.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    bool m_reaped = false;
};

struct InterruptCase {
    // Goes into the test name and the file names, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* to;
    int signal;
    // 128 plus the signal number, as shells report it: 130 for SIGINT (2), 143 for SIGTERM (15).
    int code;
};

class CliInterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// The number of complete video frames the probe finds in a file.
int VideoFramesIn(const std::string& path)
{
    std::string out;
    vtest::Run(Quote(kCli) + " probe --json " + Quote(path) + " 2>/dev/null", &out);
    // Stays -1 when the probe prints no summary, which the caller's lower bound then rejects.
    int video = -1;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_object() && j.value("kind", "") == "summary")
            video = j["video"].get<int>();
    }
    return video;
}

TEST_P(CliInterruptTest, FinishesAPlayableOutputUpToTheInterruption)
{
    const InterruptCase& c = GetParam();
    static const Bytes recording = MakeRecording(250);  // 10 s
    ASSERT_GT(recording.size(), 10000u);
    // Some 4 s of the recording reach the tool before the signal.
    const size_t consumed = recording.size() * 2 / 5;
    const std::string prefix = WriteInput(std::string("consumed-") + c.name + ".qrav",
                                          Bytes(recording.begin(), recording.begin() + consumed));
    // The tool's own probe of the same bytes sets the expectation, since the cut can fall inside a
    // frame. Two fifths of 250 pictures are about 100, well above the bound of 50.
    const int expectedFrames = VideoFramesIn(prefix);
    ASSERT_GT(expectedFrames, 50);

    const std::string out = Dir() + "/interrupted-" + c.name + "." + c.to;
    const std::string errPath = Dir() + "/interrupted-" + c.name + ".err";
    unlink(out.c_str());
    PipedConversion conversion({"convert", "--to", c.to, "-", "-o", out}, errPath);
    ASSERT_TRUE(conversion.Started());
    ASSERT_TRUE(conversion.Write(recording.data(), consumed));
    // Without this wait the signal could overtake bytes still in the pipe, and fewer frames than
    // expected would be written.
    ASSERT_TRUE(conversion.WaitUntilConsumed());
    EXPECT_EQ(conversion.Interrupt(c.signal), c.code);

    Bytes err = Read(errPath);
    std::string messages(err.begin(), err.end());
    double held = -1;
    size_t at = messages.find("vintrel: interrupted: the output holds the first ");
    ASSERT_NE(at, std::string::npos) << messages;
    std::sscanf(messages.c_str() + at, "vintrel: interrupted: the output holds the first %lf s", &held);

    vtest::ProbeReport probe = vtest::ProbeOutput(out);
    ASSERT_TRUE(probe.ok) << probe.raw;
    const vtest::ProbedStream* video = probe.Find("video");
    ASSERT_NE(video, nullptr) << probe.raw;
    EXPECT_NE(probe.Find("audio"), nullptr) << probe.raw;
    EXPECT_EQ(video->frames, expectedFrames) << probe.raw;
    // With 100 frames the message should say about 100 / 25.0 = 4 s.
    EXPECT_NEAR(held, expectedFrames / 25.0, 0.25) << messages;
    EXPECT_NEAR(probe.duration, held, 0.25) << probe.raw;
    int status = 0;
    // A readable header is not enough: the interrupted output must also decode without an error.
    std::string errors = vtest::DecodeErrors(out, &status);
    EXPECT_EQ(status, 0) << errors;
    EXPECT_TRUE(errors.empty()) << errors;
}

// With several inputs the interrupted one is finished and the batch stops:
// the inputs after it are not converted.
TEST(CliBatchInterruptTest, AnInterruptedInputStopsTheBatch)
{
    static const Bytes recording = MakeRecording(100);
    const std::string fifo = Dir() + "/batch-live.qrav";
    const std::string later = WriteInput("batch-later.qrav", recording);
    const std::string out = Dir() + "/batch-out";
    vtest::Run("rm -rf " + Quote(out) + " " + Quote(fifo));
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string errPath = Dir() + "/batch-interrupted.err";
    PipedConversion conversion({"convert", fifo, later, "-d", out}, errPath, fifo);
    ASSERT_TRUE(conversion.Started());
    ASSERT_TRUE(conversion.Write(recording.data(), recording.size() / 2));
    ASSERT_TRUE(conversion.WaitUntilConsumed());
    EXPECT_EQ(conversion.Interrupt(SIGINT), 130);
    const vtest::ProbeReport probe = vtest::ProbeOutput(out + "/batch-live.mp4");
    EXPECT_TRUE(probe.ok && probe.Find("video")) << probe.raw;
    EXPECT_NE(access((out + "/batch-later.mp4").c_str(), F_OK), 0)
        << "the input after the interrupted one was converted";
    const Bytes err = Read(errPath);
    EXPECT_EQ(std::string(err.begin(), err.end()).find(later + ": "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Containers, CliInterruptTest,
                         ::testing::Values(InterruptCase{"mp4_int", "mp4", SIGINT, 130},
                                           InterruptCase{"flv_int", "flv", SIGINT, 130},
                                           InterruptCase{"asf_int", "asf", SIGINT, 130},
                                           InterruptCase{"mp4_term", "mp4", SIGTERM, 143}),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) { return info.param.name; });

}  // namespace
