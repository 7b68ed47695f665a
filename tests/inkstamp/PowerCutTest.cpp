// A power cut at any instant of a save that changes a file in place (or
// appends to it) ends, once the disk is mounted again and the same save has
// run once more, in exactly the file that one uninterrupted save leaves,
// with nothing of ours left beside it.
//
// The audio file lies on an XFS image on a loop device. The save runs under
// strace, which stops it (SIGSTOP) right after one of its system calls; while
// it stands still, xfs_io shuts the file system down without flushing its
// log, so what the log has not written is lost, as in a power cut; then the
// process is killed, the image unmounted and mounted again (XFS replays its
// log), and the save runs once more. In-place saves last milliseconds, so
// the instants are system calls, not times: from a trace of one
// uninterrupted save, the calls from the one before its first change on the
// file system (its journal made, or a first write) to its last one before
// it exits; each cut takes a random call
// from its own equal share of them, so the cuts cover the whole save.
// INKSTAMP_POWER_CUT_SEED repeats a run's choices.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "support/Bytes.h"
#include "support/ScratchFileSystem.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

constexpr int kCutsPerRoute = 30;

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One system call of a run: its name and how many calls of that name the
// run had made up to and including it (strace's when=).
struct Call {
    std::string name;
    int occurrence = 0;
};

// The calls of a traced run (strace -y, so that descriptors show their
// paths) from the one before its first change under root (a write, a flush,
// a cut, a new or removed name) to the last one before it exits.
std::vector<Call> CallsOfTheSave(const std::string& trace, const std::string& root) {
    static const std::set<std::string> changes = {
        "write",           "pwrite64",        "writev",    "pwritev",      "pwritev2",
        "ftruncate",       "truncate",        "fallocate", "fsync",        "fdatasync",
        "sync_file_range", "copy_file_range", "unlink",    "unlinkat",     "rename",
        "renameat",        "renameat2",       "link",      "linkat",       "mkdir",
        "fchmod",          "fchown",          "fsetxattr", "fremovexattr", "ioctl"};
    static const std::regex call(R"(^([a-z0-9_]+)\()");
    std::vector<Call> calls;
    std::map<std::string, int> seen;
    std::ptrdiff_t first_change = -1;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, call)) continue;
        const std::string name = match[1];
        if (name == "exit_group") break;
        calls.push_back({name, ++seen[name]});
        const bool on_root = line.find(root + "/") != std::string::npos;
        const bool makes_a_file = (name == "openat" || name == "open") && line.find("O_CREAT") != std::string::npos;
        if (first_change < 0 && on_root && (changes.count(name) || makes_a_file))
            first_change = static_cast<std::ptrdiff_t>(calls.size()) - 1;
    }
    if (first_change < 0) return {};
    return std::vector<Call>(calls.begin() + std::max<std::ptrdiff_t>(first_change - 1, 0), calls.end());
}

// Runs inkstamp under strace with the given extra strace arguments and
// without the leak checker (which cannot run under a tracer); returns the
// pid of strace.
pid_t StartTraced(const std::vector<std::string>& strace_args, const std::string& tags, const std::string& audio) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "r", stdin)) _exit(126);
        std::vector<std::string> words = {"strace"};
        words.insert(words.end(), strace_args.begin(), strace_args.end());
        words.insert(words.end(), {INKSTAMP_EXE, tags, audio});
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp("strace", argv.data());
        _exit(127);
    }
    return pid;
}

// The process that strace started.
pid_t TraceeOf(pid_t strace) {
    const std::string children =
        ReadText("/proc/" + std::to_string(strace) + "/task/" + std::to_string(strace) + "/children");
    return children.empty() ? -1 : static_cast<pid_t>(std::stol(children));
}

struct Route {
    const char* name;
    const char* type;
    const char* extension;
    const char* ffmpeg;       // output options of the audio file
    bool tagged_first;        // whether the file carries a tag of ours before the save
    bool first_tag_is_large;  // whether that tag holds more than the one saved
    bool saved_tag_is_large;
};

void PrintTo(const Route& route, std::ostream* os) { *os << route.name; }

// Values of a small tag and of one with several hundred bytes more.
test::TagValues Values(bool large, const std::string& title, const std::string& cover) {
    test::TagValues values = {{"Title", title}, {"Artist", "Someone"}, {"Album", "Album"}, {"TrackNo", "1"}};
    if (large) {
        values.push_back({"Comment", "A long comment: " + std::string(600, 'x')});
        values.push_back({"Composer", "J. Fourier"});
    }
    values.push_back({"Cover", cover});
    return values;
}

class PowerCut : public ::testing::TestWithParam<Route> {};

TEST_P(PowerCut, DuringTheSaveEndsAfterTheNextRunInTheNewFile) {
    const Route route = GetParam();
    for (const char* tool : {"strace", "xfs_io"})
        if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    std::string why_not;
    const auto fs = test::TScratchFileSystem::Mount("xfs", why_not, 300);
    if (!fs) GTEST_SKIP() << "no xfs file system here: " << why_not;

    // The starting state, made outside the image.
    test::TempDir dir;
    const std::string start = dir / (std::string("start") + route.extension);
    test::MakeAudio(start, route.ffmpeg);
    const test::Bytes untagged = test::ReadFileBytes(start);
    test::MakeImage(dir / "cover.png", 64, 64);
    const std::string tags = dir / "save.ini";
    test::WriteTagsFile(tags, route.type, Values(route.saved_tag_is_large, "Saved", dir / "cover.png"));
    if (route.tagged_first) {
        test::WriteTagsFile(dir / "first.ini", route.type,
                            Values(route.first_tag_is_large, "First", dir / "cover.png"));
        ASSERT_EQ(test::RunInkstamp({dir / "first.ini", start}).exit_code, 0);
    }
    const std::string start_sha = test::Sha256(start);
    // An APEv2 tag stands behind the audio, where a decoder of MP3 frames
    // takes a picture in it for more audio: there the audio bytes are
    // compared in place of the decoded ones.
    const bool ape = std::string(route.type) == "apev2";
    const std::string audio_md5 = ape ? "" : test::AudioMd5(start);

    const std::string name = std::string("song") + route.extension;
    const std::string audio = *fs / name;
    auto put_start_on_disk = [&] {
        for (const auto& entry : test::FileNames(fs->Root())) std::filesystem::remove_all(*fs / entry);
        test::CopyFile(start, audio);
        ASSERT_TRUE(fs->PutOnDisk(audio));
    };

    // One uninterrupted save: the file every cut must end in, changed in
    // place (the same file, not a replacement).
    put_start_on_disk();
    const unsigned long inode = test::Inode(audio);
    ASSERT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
    ASSERT_EQ(test::Inode(audio), inode) << "the save did not change the file in place";
    const std::string new_sha = test::Sha256(audio);
    ASSERT_NE(new_sha, start_sha);
    if (ape) {
        const test::Bytes saved = test::ReadFileBytes(audio);
        ASSERT_TRUE(saved.size() > untagged.size() && std::equal(untagged.begin(), untagged.end(), saved.begin()))
            << "the audio bytes changed";
    } else {
        ASSERT_EQ(test::AudioMd5(audio), audio_md5);
    }

    // Its system calls, from a traced run of the same save.
    put_start_on_disk();
    const std::string trace = dir / "trace";
    const pid_t tracer = StartTraced({"-y", "-o", trace}, tags, audio);
    int status = 0;
    ASSERT_EQ(waitpid(tracer, &status, 0), tracer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(trace);
    const std::vector<Call> calls = CallsOfTheSave(ReadText(trace), fs->Root());
    ASSERT_FALSE(calls.empty()) << "no change to the file system in the trace:\n" << ReadText(trace);

    unsigned seed = std::random_device()();
    if (const char* fixed = std::getenv("INKSTAMP_POWER_CUT_SEED")) seed = static_cast<unsigned>(std::stoul(fixed));
    std::mt19937 random(seed);
    int after_cut_old = 0, after_cut_new = 0, after_cut_other = 0, with_a_file_beside = 0, missed = 0;
    std::map<std::string, int> cut_after;
    // A cut whose save ended before the chosen call (a run can make a call
    // fewer than the traced one) is made and checked too, but not counted:
    // that call is not chosen again, and the next cut takes the same share
    // again (or, where its share has no other call, the nearest call after
    // it, else before it).
    std::set<std::size_t> not_reached;
    const auto pick = [&](std::size_t from, std::size_t to) {
        std::vector<std::size_t> open;
        for (std::size_t i = from; i < to; ++i)
            if (!not_reached.count(i)) open.push_back(i);
        if (!open.empty()) return open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(random)];
        for (std::size_t i = to; i < calls.size(); ++i)
            if (!not_reached.count(i)) return i;
        for (std::size_t i = from; i-- > 0;)
            if (!not_reached.count(i)) return i;
        return from;
    };
    int cut = 0;
    for (int tries = 0; cut < kCutsPerRoute && tries < 3 * kCutsPerRoute && !HasFatalFailure(); ++tries) {
        // This cut's share of the calls.
        const std::size_t from = calls.size() * cut / kCutsPerRoute;
        const std::size_t to = std::max(from + 1, calls.size() * (cut + 1) / kCutsPerRoute);
        const std::size_t index = pick(from, to);
        const Call chosen = calls[index];
        SCOPED_TRACE("seed " + std::to_string(seed) + ", power cut after call " + std::to_string(chosen.occurrence) +
                     " of " + chosen.name);
        put_start_on_disk();
        const std::string log = dir / "cut.log";
        std::filesystem::remove(log);
        const pid_t strace =
            StartTraced({"-o", log, "-e", "trace=" + chosen.name, "-e",
                         "inject=" + chosen.name + ":signal=STOP:when=" + std::to_string(chosen.occurrence)},
                        tags, audio);
        // Waits until the save stands still at that call (or ended without
        // reaching it, when a run made fewer such calls than the traced one).
        bool stopped = false, ended = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !stopped && !ended && std::chrono::steady_clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            stopped = ReadText(log).find("--- stopped by SIGSTOP ---") != std::string::npos;
            ended = !stopped && waitpid(strace, &status, WNOHANG) == strace;
        }
        ASSERT_TRUE(stopped || ended) << "the save neither stopped nor ended within a minute";
        if (ended) {
            ++missed;
            not_reached.insert(index);
        } else {
            ++cut_after[chosen.name];
            ++cut;
        }

        std::string why;
        ASSERT_TRUE(fs->CutPower(why)) << why;
        if (stopped) {
            const pid_t save = TraceeOf(strace);
            ASSERT_GT(save, 0);
            kill(save, SIGKILL);
            waitpid(strace, &status, 0);
        }
        ASSERT_TRUE(fs->Remount(why)) << why;

        const std::string after_cut = std::filesystem::exists(audio) ? test::Sha256(audio) : "";
        (after_cut == start_sha ? after_cut_old : after_cut == new_sha ? after_cut_new : after_cut_other) += 1;
        if (test::FileNames(fs->Root()).size() > 1) ++with_a_file_beside;

        const test::RunResult next = test::RunInkstamp({tags, audio});
        EXPECT_EQ(next.exit_code, 0) << next.err;
        EXPECT_EQ(test::Sha256(audio), new_sha);
        EXPECT_EQ(test::FileNames(fs->Root()), std::set<std::string>{name});
    }
    EXPECT_EQ(cut, kCutsPerRoute) << "too many saves ended before the chosen call";
    // Not requirements, but what the cuts found: a file that is neither the
    // old nor the new one is one that only the next run could mend.
    std::cout << route.name << ", seed " << seed << ": " << cut << " cuts inside the save among " << calls.size()
              << " calls, " << missed << " more after it had ended; right after the cut the file was the old one "
              << after_cut_old << " times, the new one " << after_cut_new << " times, neither " << after_cut_other
              << " times, with a file of ours beside it (a journal) " << with_a_file_beside << " times; cut after:";
    for (const auto& [call_name, count] : cut_after) std::cout << " " << call_name << " " << count;
    std::cout << "\n";
}

// name, type, extension, ffmpeg options, tagged first, first tag large, saved tag large
INSTANTIATE_TEST_SUITE_P(
    InPlaceRoutes, PowerCut,
    ::testing::Values(Route{"id3v2_mp3", "id3v2", ".mp3", "-c:a libmp3lame -b:a 64k", true, false, false},
                      Route{"id3v2_chunk_wav", "id3v2", ".wav", "-c:a pcm_s16le", true, true, false},
                      Route{"id3v2_chunk_aiff", "id3v2", ".aiff", "-c:a pcm_s16be", true, true, false},
                      Route{"id3v2_chunk_appended_wav", "id3v2", ".wav", "-c:a pcm_s16le", false, false, false},
                      Route{"id3v2_chunk_appended_aiff", "id3v2", ".aiff", "-c:a pcm_s16be", false, false, false},
                      Route{"apev2_new", "apev2", ".mp3", "-c:a libmp3lame -b:a 64k", false, false, false},
                      Route{"apev2_growing", "apev2", ".mp3", "-c:a libmp3lame -b:a 64k", true, false, true},
                      Route{"apev2_shrinking", "apev2", ".mp3", "-c:a libmp3lame -b:a 64k", true, true, false},
                      Route{"mp4", "mp4", ".m4a", "-c:a aac -b:a 64k", true, false, false},
                      Route{"alac", "alac", ".m4a", "-c:a alac", true, false, false},
                      Route{"flac", "flac", ".flac", "-c:a flac", true, false, false},
                      Route{"ogg_flac", "flac", ".oga", "-c:a flac -f ogg", true, false, false},
                      Route{"opus", "ogg", ".opus", "-c:a libopus", true, false, false},
                      Route{"vorbis", "ogg", ".ogg", "-c:a libvorbis", true, false, false},
                      Route{"wma", "wma", ".wma", "-c:a wmav2 -b:a 64k", true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
