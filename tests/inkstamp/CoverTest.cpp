// The cover picture as every branch takes it: whether it is there, its MIME
// type and its bytes, and the lines each branch prints about it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "Platform/Exceptions.h"
#include "Platform/FileStream.h"
#include "inkstamp/Cover.h"
#include "support/TagsFileWriter.h"
#include "support/TestSupport.h"

namespace {

std::string ReadAll(Platform::TStream& stream) {
    stream.SetPosition(0);
    std::string text(static_cast<std::size_t>(stream.Size()), '\0');
    stream.ReadBuffer(text.data(), text.size());
    return text;
}

}  // namespace

TEST(Cover, MimeTypeByLowerCasedExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"Front.PNG", "image/png"},
        {"front.Jpeg", "image/jpeg"},
        {"/a/b/c.jpg", "image/jpeg"},
        {"front.gif", ""},
        {"front", ""},
        {"", ""},
        {"/dir.png/front", ""},
        {"front.jpg.bmp", ""},
    };
    for (const auto& [path, mime] : cases) EXPECT_EQ(CoverMimeType(path), mime) << path;
}

// Only a regular file is a picture; one that is there but cannot be opened
// raises the open error instead of passing for a missing picture.
TEST(Cover, OnlyARegularFileIsAPicture) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "folder.jpg");
    ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
    for (const std::string& path : {std::string(), dir / "missing.jpg", dir / "folder.jpg", dir / "pipe.jpg"})
        EXPECT_EQ(TCoverFile::Open(path), nullptr) << path;

    const std::string front = dir / "front.JPG";
    test::WriteFileText(front, "not really a JPEG");
    const auto cover = TCoverFile::Open(front);
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->MimeType(), "image/jpeg");
    EXPECT_EQ(cover->Size(), 17);
    EXPECT_EQ(ReadAll(*cover), "not really a JPEG");

    const std::string held = dir / "held.png";
    test::WriteFileText(held, "png");
    Platform::TFileStream writer(held, Platform::FileOpenMode::Exclusive);
    EXPECT_THROW(TCoverFile::Open(held), Platform::EFOpenError);
}

// The bytes come from the file at the first read, whole, and only then:
// every later read gives those same bytes, whatever the file holds by then.
// A file cut short before the first read is a read error, not part of a
// picture.
TEST(Cover, BytesAreReadOnceAtTheFirstRead) {
    test::TempDir dir;
    const std::string path = dir / "front.png";
    test::WriteFileText(path, "first picture");
    auto cover = TCoverFile::Open(path);
    ASSERT_NE(cover, nullptr);
    test::WriteFileText(path, "other picture");  // a program that takes no locks
    char first[5] = {};
    ASSERT_EQ(cover->Read(first, 5), 5u);
    EXPECT_EQ(std::string(first, 5), "other");
    test::WriteFileText(path, "third picture");
    EXPECT_EQ(ReadAll(*cover), "other picture");
    EXPECT_EQ(cover->Seek(-7, Platform::SeekOrigin::End), 6);
    EXPECT_EQ(cover->Read(first, 5), 5u);
    EXPECT_EQ(std::string(first, 5), "pictu");

    cover = TCoverFile::Open(path);
    test::WriteFileText(path, "cut");
    EXPECT_THROW(ReadAll(*cover), Platform::EReadError);
}

// Each branch's lines about a cover that is not a picture, and the run that
// stops when the picture is there but held by another of our processes.
TEST(Cover, WhatEachBranchPrints) {
    struct Branch {
        const char* type;
        const char* sample;
        std::string not_found;  // the line for a cover path that names no picture; "" for none
        bool empty_path_line;   // whether an empty path gets that line too
    };
    const Branch branches[] = {
        {"apev2", "sample.mp3", "Error: Not found image", true},
        {"id3v2", "sample.mp3", "Error: Image not found: ", false},
        {"flac", "sample.flac", "", false},
    };
    for (const Branch& b : branches) {
        SCOPED_TRACE(b.type);
        test::TempDir dir;
        std::filesystem::create_directory(dir / "folder.jpg");
        ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
        const std::string audio = dir / (std::string("song") + std::filesystem::path(b.sample).extension().string());
        const auto run = [&](const std::string& cover) {
            test::CopyFile(test::SamplePath(b.sample), audio);
            test::WriteTagsFile(dir / "t.ini", b.type, {{"Title", "T"}, {"Cover", cover}});
            return test::RunInkstamp({dir / "t.ini", audio});
        };

        for (const std::string& cover : {std::string(), dir / "missing.jpg", dir / "folder.jpg", dir / "pipe.jpg"}) {
            SCOPED_TRACE(cover);
            const auto r = run(cover);
            EXPECT_EQ(r.exit_code, 0);
            const auto start = std::find(r.lines.begin(), r.lines.end(), "Starting to write tags.");
            const auto save = std::find(r.lines.begin(), r.lines.end(), "Saving to file.");
            ASSERT_LT(start, save);
            std::vector<std::string> expected;
            if (!b.not_found.empty() && (!cover.empty() || b.empty_path_line))
                expected.push_back(b.not_found + (b.not_found.ends_with(": ") ? cover : ""));
            EXPECT_EQ(std::vector<std::string>(start + 1, save), expected);
            EXPECT_EQ(r.lines.back(), "Saved to file: " + audio);
        }

        const std::string held = dir / "held.jpg";
        test::CopyFile(test::SamplePath("cover.jpg"), held);
        Platform::TFileStream writer(held, Platform::FileOpenMode::Exclusive);
        const auto r = run(held);
        EXPECT_EQ(r.exit_code, 2147483647 & 0xFF);
        EXPECT_EQ(r.lines.back(),
                  "EFOpenError: Cannot open file \"" + held + "\". The file is in use by another process.");
        EXPECT_EQ(test::ReadFileBytes(audio), test::ReadFileBytes(test::SamplePath(b.sample)));
    }
}
