#include "Platform/FileStream.h"

#include <gtest/gtest.h>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "TestFolder.h"

namespace {

using Platform::FileOpenMode;
using Platform::TFileStream;
using wintest::Bytes;

// Whether a second open in mode `second` succeeds while the file is open in
// mode `first`, and which exception kind a refusal has.
enum class Outcome { Opens, InUse, CreateError };

Outcome SecondOpen(const std::string& path, FileOpenMode first, FileOpenMode second) {
    TFileStream held(path, first);
    try {
        TFileStream other(path, second);
        return Outcome::Opens;
    } catch (const Platform::EFileInUse&) {
        return Outcome::InUse;
    } catch (const Platform::EFCreateError&) {
        return Outcome::CreateError;
    }
}

TEST(FileStreamShareModes, EachModeLetsOthersDoWhatItPromises) {
    struct Case {
        FileOpenMode first, second;
        Outcome outcome;
    } cases[] = {
        {FileOpenMode::Read, FileOpenMode::Read, Outcome::Opens},
        // A reader lets nobody write, so it cannot join a writer either.
        {FileOpenMode::ReadWrite, FileOpenMode::Read, Outcome::InUse},
        {FileOpenMode::Read, FileOpenMode::ReadWrite, Outcome::InUse},
        {FileOpenMode::ReadWrite, FileOpenMode::ReadWrite, Outcome::InUse},
        {FileOpenMode::Read, FileOpenMode::Exclusive, Outcome::InUse},
        {FileOpenMode::Exclusive, FileOpenMode::Read, Outcome::InUse},
        {FileOpenMode::Read, FileOpenMode::Create, Outcome::CreateError},
        {FileOpenMode::Create, FileOpenMode::Read, Outcome::InUse},  // last: it empties the file
    };
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, Bytes("held"));
    for (const auto& c : cases) {
        EXPECT_EQ(SecondOpen(path, c.first, c.second), c.outcome)
            << "first " << static_cast<int>(c.first) << ", then " << static_cast<int>(c.second);
        // A refused Create empties nothing.
        if (c.second == FileOpenMode::Create) {
            EXPECT_EQ(wintest::ReadBytes(path), Bytes("held"));
        }
    }
}

TEST(FileStreamShareModes, AnotherProgramsHandleHoldsBackAsItsShareModeSays) {
    wintest::TestFolder folder;
    const std::string path = folder / "song.mp3";
    wintest::WriteBytes(path, Bytes("x"));
    {
        // A player that reads and lets others read and write: only an
        // exclusive open is refused.
        wintest::ForeignHandle player(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(player.IsOpen());
        EXPECT_NO_THROW(TFileStream(path, FileOpenMode::ReadWrite));
        EXPECT_THROW(TFileStream(path, FileOpenMode::Exclusive), Platform::EFileInUse);
    }
    {
        // A program that writes and shares nothing refuses even a reader,
        // with the system's own text for the refusal.
        wintest::ForeignHandle editor(path, GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_TRUE(editor.IsOpen());
        try {
            TFileStream reader(path, FileOpenMode::Read);
            FAIL() << "opened a file that another program holds without sharing";
        } catch (const Platform::EFileInUse& e) {
            EXPECT_EQ(e.Message(), "Cannot open file \"" + Platform::ExpandFileName(path) + "\". " +
                                       Platform::SystemErrorText(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(e.KindName(), "EFOpenError");
        }
    }
}

TEST(FileStreamOpen, FailuresCarryTheKindAndTheSystemsText) {
    wintest::TestFolder folder;
    const std::string missing = folder / "missing.mp3";
    try {
        TFileStream file(missing, FileOpenMode::Read);
        FAIL();
    } catch (const Platform::EFileInUse&) {
        FAIL() << "a missing file is not in use";
    } catch (const Platform::EFOpenError& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open file \"" + missing + "\". " + Platform::SystemErrorText(ERROR_FILE_NOT_FOUND));
    }
    try {
        TFileStream file(folder / "no folder" + "\\new.jpg", FileOpenMode::Create);
        FAIL();
    } catch (const Platform::EFCreateError& e) {
        EXPECT_EQ(e.Message().rfind("Cannot create file \"", 0), 0u) << e.Message();
    }
    // Neither a folder nor a device is taken for a file.
    EXPECT_THROW(TFileStream(folder.Path(), FileOpenMode::Read), Platform::EFOpenError);
    EXPECT_THROW(TFileStream("NUL", FileOpenMode::Read), Platform::EFOpenError);
    EXPECT_THROW(TFileStream("NUL", FileOpenMode::Create), Platform::EFCreateError);
}

TEST(FileStream, ReadsWritesSeeksAndCuts) {
    wintest::TestFolder folder;
    const std::string path = folder / "data.bin";
    {
        TFileStream file(path, FileOpenMode::Create);
        file.WriteBuffer("abcdef", 6);
        // Writing behind the end fills the gap with zero bytes.
        EXPECT_EQ(file.Seek(2, Platform::SeekOrigin::End), 8);
        file.WriteBuffer("z", 1);
        EXPECT_EQ(file.Size(), 9);
        EXPECT_THROW(file.Seek(-1, Platform::SeekOrigin::Begin), Platform::EStreamError);
        // Cutting keeps the position where the file still reaches it, and
        // puts it on the new end where it does not.
        file.SetPosition(2);
        file.SetSize(4);
        EXPECT_EQ(file.Position(), 2);
        file.SetPosition(4);
        file.SetSize(3);
        EXPECT_EQ(file.Position(), 3);
        file.Flush();
    }
    EXPECT_EQ(wintest::ReadBytes(path), Bytes("abc"));
    // Create empties a file that was there.
    wintest::WriteBytes(path, Bytes("old contents"));
    { TFileStream file(path, FileOpenMode::Create); }
    EXPECT_TRUE(wintest::ReadBytes(path).empty());

    wintest::WriteBytes(path, Bytes(std::string("abc\0\0\0z", 7)));
    TFileStream file(path, FileOpenMode::Read);
    char buffer[16] = {};
    file.SetPosition(5);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 2u);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0z", 2));
    EXPECT_EQ(file.Write("x", 1), 0u) << "a stream opened to read wrote";
}

TEST(FileStream, CopyBetweenFilesMovesBothPositionsOverBufferBoundaries) {
    wintest::TestFolder folder;
    std::vector<std::uint8_t> source_bytes(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < source_bytes.size(); ++i) source_bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    wintest::WriteBytes(folder / "in.bin", source_bytes);
    const std::int64_t count = static_cast<std::int64_t>(source_bytes.size()) - 100;
    {
        TFileStream in(folder / "in.bin", FileOpenMode::Read);
        TFileStream out(folder / "out.bin", FileOpenMode::Create);
        out.WriteBuffer("head", 4);
        in.SetPosition(33);
        out.CopyFrom(in, count);
        EXPECT_EQ(in.Position(), 33 + count);
        EXPECT_EQ(out.Position(), 4 + count);
        // The source ends before the count does.
        in.SetPosition(static_cast<std::int64_t>(source_bytes.size()) - 10);
        EXPECT_THROW(Platform::CopyBetweenFiles(in, out, 11), Platform::EReadError);
    }
    std::vector<std::uint8_t> expected = Bytes("head");
    expected.insert(expected.end(), source_bytes.begin() + 33, source_bytes.begin() + 33 + count);
    const std::vector<std::uint8_t> written = wintest::ReadBytes(folder / "out.bin");
    ASSERT_GE(written.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), written.begin()));
}

}  // namespace
