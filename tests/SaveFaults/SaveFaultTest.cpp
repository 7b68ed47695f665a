// A save cut short at any system call on the files it touches, on every
// route by which a save reaches a file: killed as it makes the call, or the
// call failing with EIO or ENOSPC; and a save on a disk that fills up in the
// middle of a write (which strace cannot show: its failed calls write
// nothing, a full disk writes part of the bytes first).
//
// After the faulty run the audio is whole: a rewrite leaves the old file or
// the new one, byte for byte; a save in place leaves the audio bytes where
// they were, and a file between the old one and the new one still decodes to
// the same samples. A faulty run that exits 0 has saved exactly the new file.
// The next run with the same tags file exits 0 and leaves byte for byte what
// one uninterrupted save leaves, with nothing else beside it.
//
// Which calls: strace counts them on the paths the save touches (its file,
// its temporary file or journal, the folder, the tags file and the cover),
// so the loader's and the sanitizers' own calls at start-up are left out.
// The kills go at every call that reads, writes, copies, cuts, flushes,
// opens, renames or removes a file there, or changes its permissions or
// attributes. Seeks, stats, closes, locks and folder listings are left out:
// a kill there leaves the files exactly as a kill at the next call listed
// does (the same holds for the reads and flushes, which are kept anyway, so
// that every call of the save that touches data is a kill point). The errors
// go at every read, write, copy, cut and flush (EIO), and at every one of
// them but the reads (ENOSPC: a read never reports a full disk).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "SaveRoutes.h"
#include "support/SyscallFaults.h"
#include "support/TestSupport.h"

namespace {

using savefaults::TRoute;
using savefaults::TShape;
using test::Bytes;
using test::TTracedCall;

const std::set<std::string> kReads = {"read", "pread64", "readv", "preadv", "preadv2"};
const std::set<std::string> kWrites = {"write",           "pwrite64",        "writev",    "pwritev", "pwritev2",
                                       "ftruncate",       "truncate",        "fallocate", "fsync",   "fdatasync",
                                       "sync_file_range", "copy_file_range", "sendfile",  "splice"};
// Calls that open a file or change one or a folder entry.
const std::set<std::string> kOpensAndChanges = {
    "write",     "pwrite64",        "writev",       "pwritev",      "pwritev2", "ftruncate", "truncate",
    "fallocate", "copy_file_range", "sendfile",     "splice",       "open",     "openat",    "openat2",
    "creat",     "rename",          "renameat",     "renameat2",    "unlink",   "unlinkat",  "link",
    "linkat",    "symlink",         "symlinkat",    "mkdir",        "mkdirat",  "fchmod",    "fchmodat",
    "chmod",     "fchown",          "fchownat",     "chown",        "lchown",   "setxattr",  "lsetxattr",
    "fsetxattr", "removexattr",     "lremovexattr", "fremovexattr", "ioctl"};

struct TFaultKind {
    const char* name;
    const char* fault;  // strace's inject action; nullptr: a disk that fills up
    bool (*at)(const TTracedCall& call);
    bool twice = false;  // the run after the fault is killed in turn, at each of its calls
};

bool NoRead(const TTracedCall& call) { return kReads.count(call.Name) == 0; }

const TFaultKind kFaultKinds[] = {
    {"kill", "signal=KILL", [](const TTracedCall&) { return true; }},
    {"eio", "error=EIO", [](const TTracedCall& call) { return kReads.count(call.Name) || kWrites.count(call.Name); }},
    {"enospc", "error=ENOSPC", [](const TTracedCall& call) { return kWrites.count(call.Name) > 0; }},
    {"full_disk", nullptr, nullptr},
    // Where a killed save leaves a journal or a temporary file, the run that
    // settles it is killed too, at every call that is no read up to the
    // removal of what was left, and the run after that must still end in the
    // saved file.
    {"kill_twice", "signal=KILL", NoRead, true},
};

// Where the disk fills up: inside the first bytes of a file the save creates
// (its journal or its temporary file), halfway through and at the last byte
// of a rewritten file, and inside what a save appends to the old file.
std::vector<std::int64_t> FileSizeLimits(std::int64_t old_size, std::int64_t new_size) {
    std::set<std::int64_t> limits = {513, 1025, 2049, 4097, 8193, new_size / 2, new_size - 1};
    if (new_size > old_size) limits.insert({old_size + 1, old_size + (new_size - old_size) / 2});
    return {limits.begin(), limits.end()};
}

// One faulty run of the save.
struct TFaultPoint {
    std::string what;  // names it in a failure
    std::function<test::RunResult()> run;
    std::string reproduce;
};

void PrintTo(const TFaultKind& kind, std::ostream* os) { *os << kind.name; }

std::vector<std::string> TracedNames() {
    std::set<std::string> names = kOpensAndChanges;
    names.insert(kReads.begin(), kReads.end());
    names.insert(kWrites.begin(), kWrites.end());
    return {names.begin(), names.end()};
}

// The decoded audio's MD5, or "" when ffmpeg cannot decode the file.
std::string DecodedMd5(const std::string& path) {
    int status = 0;
    std::string out =
        test::Shell("ffmpeg -nostdin -v error -i " + test::Quote(path) + " -map 0:a -f md5 - 2>&1", &status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return status == 0 && out.rfind("MD5=", 0) == 0 ? out : "";
}

bool SanitizerReport(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

std::string LastLine(const test::RunResult& run) { return run.lines.empty() ? "" : run.lines.back(); }

class SaveFault : public ::testing::TestWithParam<std::tuple<TRoute, TFaultKind>> {};

// What one save from the start file leaves, checked once.
struct TExpected {
    Bytes start, saved;
    std::string decoded;  // the start file's decoded audio, "" where it is compared as bytes only
    savefaults::TAudioBytes audio;
};

// What is wrong with the file a faulty run left ("" when nothing).
std::string AudioProblem(const TRoute& route, const TExpected& expected, const std::string& song) {
    const Bytes now = test::ReadFileBytes(song);
    if (now == expected.start || now == expected.saved) return "";
    if (!savefaults::InPlace(route)) return "a rewrite left neither the old file nor the new one";
    const auto& audio = expected.audio;
    if (static_cast<std::int64_t>(now.size()) < audio.to ||
        !std::equal(audio.bytes.begin(), audio.bytes.end(), now.begin() + audio.from))
        return "the audio bytes changed";
    if (!expected.decoded.empty()) {
        const std::string decoded = DecodedMd5(song);
        if (decoded.empty()) return "ffmpeg cannot decode the file";
        if (decoded != expected.decoded) return "the file decodes to other samples";
    }
    return "";
}

TEST_P(SaveFault, AtEveryCallOfTheSave) {
    const TRoute& route = std::get<0>(GetParam());
    const TFaultKind& kind = std::get<1>(GetParam());
    std::string why_not;
    if (kind.fault && !test::CanInjectFaults(why_not)) GTEST_SKIP() << why_not;
    if (!kind.fault && !test::HaveTool("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
    test::TempDir dir;
    const savefaults::TRouteFiles files = savefaults::MakeRouteFiles(route, dir.Path());
    const std::string work = dir / "work", song_name = std::string("song") + route.extension;
    std::filesystem::create_directory(work);
    const std::string song = work + "/" + song_name;
    const test::TTracedProgram program{INKSTAMP_EXE, {files.tags, song}};

    // The uninterrupted save: its route, its audio, its result.
    test::CopyFile(files.start, song);
    const unsigned long inode = test::Inode(song);
    const std::int64_t size = test::FileSize(song);
    const test::RunResult save = test::RunInkstamp(program.Args);
    ASSERT_EQ(save.exit_code, 0) << LastLine(save);
    const bool same_inode = test::Inode(song) == inode;
    const std::int64_t new_size = test::FileSize(song);
    switch (route.shape) {
    case TShape::SameSize:
        ASSERT_TRUE(same_inode && new_size == size) << "not saved in place";
        break;
    case TShape::Grows:
        ASSERT_TRUE(same_inode && new_size > size) << "not grown in place";
        break;
    case TShape::Shrinks:
        ASSERT_TRUE(same_inode && new_size < size) << "not cut in place";
        break;
    case TShape::Rewrite:
        ASSERT_FALSE(same_inode) << "not rewritten";
        break;
    }
    TExpected expected{test::ReadFileBytes(files.start), test::ReadFileBytes(song), "",
                       savefaults::AudioBytesOf(route, files)};
    if (route.audio != savefaults::TAudio::InFront) {
        expected.decoded = DecodedMd5(files.start);
        ASSERT_FALSE(expected.decoded.empty());
        ASSERT_EQ(DecodedMd5(song), expected.decoded) << "the uninterrupted save changed the audio";
    }
    if (savefaults::InPlace(route)) ASSERT_EQ(AudioProblem(route, expected, song), "");
    // A run after a save that was complete saves again: it must leave the same bytes.
    ASSERT_EQ(test::RunInkstamp(program.Args).exit_code, 0);
    ASSERT_TRUE(test::ReadFileBytes(song) == expected.saved) << "a second save with the same tags changed the file";

    std::vector<TFaultPoint> points;
    std::vector<std::string> paths;
    if (kind.fault) {
        // The calls of one save.
        test::CopyFile(files.start, song);
        paths = test::PathsTouchedUnder(dir.Path(), program);
        test::CopyFile(files.start, song);
        const std::vector<TTracedCall> calls = test::TraceCalls(paths, TracedNames(), program);
        for (const TTracedCall& call : calls) {
            if (!kind.at(call)) continue;
            std::string what =
                std::string(kind.name) + " at " + call.Name + " #" + std::to_string(call.Ordinal) + "  " + call.Line;
            if (!kind.twice) {
                points.push_back({what, [&, call] { return test::RunWithFault(paths, call, kind.fault, program); },
                                  test::FaultCommand(paths, call, kind.fault, program)});
                continue;
            }
            test::CopyFile(files.start, song);
            test::RunWithFault(paths, call, kind.fault, program);
            if (test::FileNames(work).size() == 1) continue;  // nothing left to settle
            const std::string state = dir / ("state-" + std::to_string(points.size()));
            std::filesystem::copy(work, state);
            const auto restore = [work, state] {
                for (const std::string& name : test::FileNames(state))
                    test::CopyFile(state + "/" + name, work + "/" + name);
            };
            for (const TTracedCall& next : test::TraceCalls(paths, TracedNames(), program)) {
                if (kind.at(next))
                    points.push_back(
                        {what + "\n  then at " + next.Name + " #" + std::to_string(next.Ordinal) + "  " + next.Line,
                         [&, restore, next] {
                             restore();
                             return test::RunWithFault(paths, next, kind.fault, program);
                         },
                         test::FaultCommand(paths, next, kind.fault, program)});
                if (next.Name == "unlink" || next.Name == "unlinkat") break;  // settled
            }
            for (const std::string& name : test::FileNames(work))
                if (name != song_name) std::filesystem::remove_all(work + "/" + name);
        }
        ASSERT_FALSE(points.empty()) << "strace saw no call of the save on " << ::testing::PrintToString(paths);
    } else {
        for (const std::int64_t limit : FileSizeLimits(size, new_size))
            points.push_back({"a disk full at byte " + std::to_string(limit) + " of a file",
                              [&, limit] { return test::RunWithFileSizeLimit(limit, program); },
                              "prlimit --fsize=" + std::to_string(limit) + " (SIGXFSZ ignored) inkstamp TAGS FILE"});
    }

    std::vector<std::string> failures;
    std::string reproduce;  // the first failure's
    for (const TFaultPoint& point : points) {
        test::CopyFile(files.start, song);
        const test::RunResult faulty = point.run();
        std::vector<std::string> problems;
        std::string faulty_output = faulty.err;
        for (const std::string& line : faulty.lines) faulty_output += line + "\n";
        if (SanitizerReport(faulty_output))
            problems.push_back("the faulty run reported: " + faulty_output.substr(0, 300));
        const bool killed = faulty.exit_code == -1;
        if (kind.fault && std::string(kind.fault) == "signal=KILL" && !killed)
            problems.push_back("the run was not killed (exit " + std::to_string(faulty.exit_code) + ")");
        if (!killed && faulty.exit_code == 0 && test::ReadFileBytes(song) != expected.saved)
            problems.push_back("the faulty run exited 0, but the file is not what the save leaves");
        else if (const std::string problem = AudioProblem(route, expected, song); !problem.empty())
            problems.push_back("after the faulty run (exit " + std::to_string(faulty.exit_code) + ", \"" +
                               LastLine(faulty) + "\"): " + problem);

        const test::RunResult next = test::RunInkstamp(program.Args);
        if (next.exit_code != 0)
            problems.push_back("the next run exited " + std::to_string(next.exit_code) + " (\"" + LastLine(next) +
                               "\")");
        else if (test::ReadFileBytes(song) != expected.saved)
            problems.push_back("the next run left another file than one save leaves (" +
                               std::to_string(test::FileSize(song)) + " bytes, not " +
                               std::to_string(expected.saved.size()) + ")");
        if (SanitizerReport(next.err)) problems.push_back("the next run reported: " + next.err.substr(0, 300));
        for (const std::string& name : test::FileNames(work)) {
            if (name == song_name) continue;
            problems.push_back("left beside the file: " + name);
            std::filesystem::remove_all(work + "/" + name);
        }
        if (problems.empty()) continue;
        std::string failure = point.what;
        for (const std::string& problem : problems) failure += "\n    " + problem;
        failures.push_back(failure);
        if (reproduce.empty()) reproduce = point.reproduce;
    }
    std::cout << route.name << ", " << kind.name << ": " << points.size() << " faults, " << failures.size()
              << " failed\n";
    if (!failures.empty()) {
        std::ostringstream report;
        for (const std::string& failure : failures) report << failure << "\n";
        report << "the first one again (from the start file of MakeRouteFiles): " << reproduce;
        ADD_FAILURE() << failures.size() << " of " << points.size() << " faults:\n" << report.str();
    }
}

std::vector<std::tuple<TRoute, TFaultKind>> Cases() {
    std::vector<std::tuple<TRoute, TFaultKind>> cases;
    for (std::size_t r = 0; r < savefaults::kRouteCount; ++r)
        for (const TFaultKind& kind : kFaultKinds) cases.emplace_back(savefaults::kRoutes[r], kind);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Routes, SaveFault, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
});

}  // namespace
