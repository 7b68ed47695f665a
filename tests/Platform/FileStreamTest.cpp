/*
 * Exercises file streams on real files in a temporary folder, and the operations they share with
 * memory streams. The tests go from opening, where errors and share modes decide, through reading,
 * writing and resizing to copying between streams. A stream holds its claim on the file until it
 * is destroyed, so the inner blocks in the tests decide which streams are open at the same time.
 */
#include "Platform/FileStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/Exceptions.h"
#include "Platform/FileSystem.h"
#include "Platform/MemoryStream.h"
#include "support/TestSupport.h"

using Platform::FileOpenMode;
using Platform::TFileStream;

TEST(FileStream, OpenFailuresRaiseEFOpenErrorWithAbsoluteQuotedPath) {
    test::TempDir dir;
    try {
        TFileStream f(dir / "missing.mp3", FileOpenMode::Read);
        FAIL() << "no exception";
    } catch (const Platform::EFOpenError& e) {
        EXPECT_EQ(e.KindName(), "EFOpenError");
        EXPECT_EQ(e.Message(), "Cannot open file \"" + (dir / "missing.mp3") + "\". No such file or directory");
    }
    EXPECT_THROW(TFileStream(dir.Path(), FileOpenMode::Read), Platform::EFOpenError);  // a folder
    // A pipe is refused at once rather than waited on.
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Nobody writes to this pipe, so an ordinary blocking open for reading would hang the test.
    EXPECT_THROW(TFileStream(dir / "pipe", FileOpenMode::Read), Platform::EFOpenError);
    // Linux opens a pipe for both reading and writing without waiting, so this refusal has to come
    // from what the path is.
    EXPECT_THROW(TFileStream(dir / "pipe", FileOpenMode::ReadWrite), Platform::EFOpenError);
    try {
        TFileStream f(dir / "no/such/folder.tmp", FileOpenMode::Create);
        FAIL() << "no exception";
    } catch (const Platform::EFCreateError& e) {
        EXPECT_EQ(Platform::ExceptionReportLine(e).rfind("EFCreateError: Cannot create file \"", 0), 0u);
    }
}

TEST(FileStream, ShareModesKeepWritersApart) {
    test::TempDir dir;
    const std::string path = dir / "a.bin";
    test::WriteFileText(path, "abc");
    {
        TFileStream r1(path, FileOpenMode::Read);
        TFileStream r2(path, FileOpenMode::Read);  // readers share
        // The two readers are still open here, and either one is enough to keep a writer out.
        EXPECT_THROW(TFileStream(path, FileOpenMode::ReadWrite), Platform::EFOpenError);
        EXPECT_THROW(TFileStream(path, FileOpenMode::Exclusive), Platform::EFOpenError);
    }
    {
        TFileStream w(path, FileOpenMode::ReadWrite);
        EXPECT_THROW(TFileStream(path, FileOpenMode::Read), Platform::EFOpenError);
        EXPECT_THROW(TFileStream(path, FileOpenMode::ReadWrite), Platform::EFOpenError);
    }
    TFileStream again(path, FileOpenMode::Exclusive);  // all closed: free again
}

TEST(FileStream, ReadWriteSeekSizeAndTruncate) {
    test::TempDir dir;
    TFileStream f(dir / "x", FileOpenMode::Create);
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Size(), 11);
    f.Seek(-5, Platform::SeekOrigin::End);
    char buf[5];
    f.ReadBuffer(buf, 5);
    EXPECT_EQ(std::string(buf, 5), "world");
    // At the end Read reports 0 bytes, while ReadBuffer, which must deliver the full count,
    // throws.
    EXPECT_EQ(f.Read(buf, 5), 0u);
    EXPECT_THROW(f.ReadBuffer(buf, 1), Platform::EReadError);
    // The position stood at 11; cutting the file to 5 bytes pulls it back to the new end.
    f.SetSize(5);
    EXPECT_EQ(f.Size(), 5);
    EXPECT_EQ(f.Position(), 5);
}

TEST(FileStream, ReadBytesRefusesLyingLengthBeforeAllocating) {
    Platform::TMemoryStream m(std::vector<std::uint8_t>{1, 2, 3});
    // The claim is 2 to the power of 40 bytes against 3 present. The failed read leaves the
    // position at 0, so the next read still gets all three.
    EXPECT_THROW(m.ReadBytes(std::size_t{1} << 40), Platform::EReadError);
    EXPECT_EQ(m.Position(), 0);
    EXPECT_EQ(m.ReadBytes(3), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(FileStream, CopyFromCopiesExactlyBetweenAnyStreams) {
    test::TempDir dir;
    // The odd 17 bytes keep the size off any round block size, so a copy in blocks has to handle a
    // short last one.
    std::vector<std::uint8_t> data(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
    test::WriteFileBytes(dir / "src", data);
    {
        TFileStream src(dir / "src", FileOpenMode::Read);
        TFileStream dst(dir / "dst", FileOpenMode::Create);
        dst.WriteBuffer("HDR", 3);
        src.Seek(10, Platform::SeekOrigin::Begin);
        dst.CopyFrom(src, static_cast<std::int64_t>(data.size()) - 10);
        EXPECT_EQ(src.Position(), static_cast<std::int64_t>(data.size()));
        // 3 header bytes plus the size less 10 gives the size less 7.
        EXPECT_EQ(dst.Position(), static_cast<std::int64_t>(data.size()) - 7);
        dst.CopyFrom(src, 0);  // copies nothing
        src.Seek(-4, Platform::SeekOrigin::End);
        // Only 4 bytes are left in the source.
        EXPECT_THROW(dst.CopyFrom(src, 5), Platform::EReadError);  // source ends early
    }
    auto out = test::ReadFileBytes(dir / "dst");
    // The failed copy may have written some bytes before it threw, so the file can be longer and
    // only the part in front of them is compared.
    ASSERT_GE(out.size(), data.size() - 7);
    EXPECT_TRUE(std::equal(data.begin() + 10, data.end(), out.begin() + 3));

    Platform::TMemoryStream mem;
    TFileStream src(dir / "src", FileOpenMode::Read);
    mem.CopyFrom(src, 100);
    EXPECT_TRUE(std::equal(mem.Bytes().begin(), mem.Bytes().end(), data.begin()));
}
