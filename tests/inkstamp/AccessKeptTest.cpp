// A rewrite keeps who may access the file: its POSIX ACL (entries and mask),
// its user.* attributes, owner, group and mode, on ext4 and XFS; where an
// ACL or attribute cannot be kept, the file is not rewritten at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/ScratchFileSystem.h"
#include "support/TagsFileWriter.h"
#include "support/TemporaryNames.h"
#include "support/TestSupport.h"

namespace {

constexpr int kUser = 4321;  // the file's owner in these tests, a user with no name

// What decides who may access a file, as the system's own tools show it.
std::string AccessOf(const std::string& path) {
    return test::Shell("stat -c '%u %g %a' " + test::Quote(path) + " && getfacl -n -p " + test::Quote(path) +
                       " 2>&1 | tail -n +2 && getfattr -d -m - -e hex " + test::Quote(path) + " 2>&1 | tail -n +2");
}

struct Route {
    const char* name;
    const char* type;
    const char* file;
    const char* ffmpeg;  // how ffmpeg makes the audio file
    int cover_width;     // a cover that does not fit makes the save a rewrite
};

const Route kRoutes[] = {
    {"MP3, its first tag", "id3v2", "song.mp3", "-c:a libmp3lame -b:a 64k", 320},
    {"FLAC whose cover does not fit", "flac", "song.flac", "-c:a flac", 640},
};

struct Case {
    const char* file_system;
    Route route;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.route.name << " on " << c.file_system; }

class AccessKept : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        for (const char* tool : {"setfacl", "getfacl", "setfattr", "getfattr", "strace"})
            if (!test::HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }

    // An audio file on fs with an ACL, a user.* attribute and an owner of
    // its own, and the tags file that rewrites it.
    std::string Prepare(const test::TScratchFileSystem& fs, const Route& route, std::string& tags) {
        const std::string audio = fs / route.file;
        test::MakeAudio(audio, route.ffmpeg);
        // Beside it, where a run by the file's owner can read them too.
        test::MakeImage(fs / "cover.jpg", route.cover_width, route.cover_width * 3 / 4, "-q:v 1");
        tags = test::WriteTagsFile(fs / "tags.ini", route.type, {{"Title", "Kept"}, {"Cover", fs / "cover.jpg"}});
        test::MustRun("chmod 1777 " + test::Quote(fs.Root()) + " && chown " + std::to_string(kUser) + ":" +
                      std::to_string(kUser + 1) + " " + test::Quote(audio) + " && chmod 0640 " + test::Quote(audio) +
                      " && setfacl -m u:1234:rw-,g::r--,g:2345:r--,m::rw- " + test::Quote(audio) +
                      " && setfattr -n user.origin -v 'kept by the rewrite' " + test::Quote(audio));
        return audio;
    }

    test::TempDir dir_;
};

TEST_P(AccessKept, ByARewrite) {
    const Case c = GetParam();
    MOUNT_SCRATCH_OR_SKIP(fs, c.file_system);
    std::string tags;
    const std::string audio = Prepare(*fs, c.route, tags);
    const std::string before = AccessOf(audio);
    ASSERT_NE(before.find("mask::rw-"), std::string::npos) << before;
    ASSERT_NE(before.find("user.origin"), std::string::npos) << before;
    const unsigned long inode = test::Inode(audio);

    const test::RunResult run = test::RunInkstamp({tags, audio});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(test::Inode(audio), inode) << "the save was not a rewrite";
    EXPECT_EQ(AccessOf(audio), before);
}

// Run by the file's owner (not root): the ACL and user.* are kept the same
// way; a security.* attribute that only root may set is not copied, and the
// save goes through (the new file then has what every new file has).
TEST_P(AccessKept, ByARewriteOfTheOwner) {
    const Case c = GetParam();
    if (!test::HaveTool("setpriv")) GTEST_SKIP() << "setpriv is not installed";
    MOUNT_SCRATCH_OR_SKIP(fs, c.file_system);
    std::string tags;
    const std::string audio = Prepare(*fs, c.route, tags);
    test::MustRun("setfattr -n security.inkstamp-test -v root-only " + test::Quote(audio) + " && chmod 0711 " +
                  test::Quote(fs->Root() + "/.."));
    const std::string before = AccessOf(audio);
    const unsigned long inode = test::Inode(audio);

    int status = 0;
    const std::string out =
        test::Shell("ASAN_OPTIONS=detect_leaks=0 setpriv --reuid " + std::to_string(kUser) + " --regid " +
                        std::to_string(kUser + 1) + " --clear-groups " + test::Quote(INKSTAMP_EXE) + " " +
                        test::Quote(tags) + " " + test::Quote(audio) + " 2>&1",
                    &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(test::Inode(audio), inode) << "the save was not a rewrite";
    std::string expected = before;
    const auto line = expected.find("security.inkstamp-test=");
    ASSERT_NE(line, std::string::npos) << before;
    expected.erase(line, expected.find('\n', line) + 1 - line);
    EXPECT_EQ(AccessOf(audio), expected);
}

// An ACL or attribute that the new file refuses (the file system reports it
// full, injected with strace) stops the rewrite: the file stays as it was,
// with the library's code for a temporary file that cannot be made.
TEST_P(AccessKept, OrTheFileIsNotRewritten) {
    const Case c = GetParam();
    MOUNT_SCRATCH_OR_SKIP(fs, c.file_system);
    std::string tags;
    const std::string audio = Prepare(*fs, c.route, tags);
    const std::string before = AccessOf(audio);
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(audio);
    // The new file is given two attributes, the ACL and user.origin (in the
    // order the file system lists them); each of them fails in turn.
    for (int nth = 1; nth <= 2; ++nth) {
        SCOPED_TRACE("attribute " + std::to_string(nth));
        int status = 0;
        const std::string out = test::Shell(
            "ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=fsetxattr -e "
            "inject=fsetxattr:error=ENOSPC:when=" +
                std::to_string(nth) + " " + test::Quote(INKSTAMP_EXE) + " " + test::Quote(tags) + " " +
                test::Quote(audio) + " 2>&1",
            &status);
        EXPECT_EQ(status, 4) << out;
        EXPECT_NE(out.find("Error: Error code is 6"), std::string::npos) << out;
        EXPECT_TRUE(test::ReadFileBytes(audio) == bytes);
        EXPECT_EQ(AccessOf(audio), before);
        EXPECT_FALSE(test::HasTemporaryFileBeside(audio));
    }
}

// A folder whose default ACL a new file inherits: a file that had no ACL
// gets none through the rewrite, so its mode alone still says who may
// access it.
TEST_P(AccessKept, WithoutTheFoldersDefaultAcl) {
    const Case c = GetParam();
    if (!test::HaveTool("setfacl")) GTEST_SKIP() << "setfacl is not installed";
    MOUNT_SCRATCH_OR_SKIP(fs, c.file_system);
    const std::string audio = *fs / c.route.file;
    test::MakeAudio(audio, c.route.ffmpeg);
    test::MustRun("chmod 0640 " + test::Quote(audio) + " && setfacl -d -m u:1234:rwx,m::rwx " +
                  test::Quote(fs->Root()));
    test::MakeImage(dir_ / "cover.jpg", c.route.cover_width, c.route.cover_width * 3 / 4, "-q:v 1");
    const std::string tags =
        test::WriteTagsFile(dir_ / "tags.ini", c.route.type, {{"Title", "Kept"}, {"Cover", dir_ / "cover.jpg"}});
    const std::string before = AccessOf(audio);
    const unsigned long inode = test::Inode(audio);
    ASSERT_EQ(test::RunInkstamp({tags, audio}).exit_code, 0);
    EXPECT_NE(test::Inode(audio), inode) << "the save was not a rewrite";
    EXPECT_EQ(AccessOf(audio), before);
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const char* file_system : {"ext4", "xfs"})
        for (const Route& route : kRoutes) cases.push_back({file_system, route});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(OnExt4AndXfs, AccessKept, ::testing::ValuesIn(Cases()));

}  // namespace
