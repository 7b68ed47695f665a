/*
 * Looks a tag type up row by row in a fixed table whose entries live as long as the program.
 */
#include "inkstamp/TagKinds.h"

#include <array>

#include "Platform/TextEncoding.h"
#include "inkstamp/Branches.h"

namespace {

constexpr std::array<TTagKind, 7> kKinds{{
    {"apev2", RunApeBranch},
    {"mp4", RunMp4Branch},
    {"alac", RunMp4Branch},
    {"flac", RunFlacBranch},
    {"wma", RunWmaBranch},
    {"id3v2", RunId3v2Branch},
    {"ogg", RunOggBranch},
}};

}  // namespace

std::span<const TTagKind> TagKinds() { return kKinds; }

const TTagKind* FindTagKind(const std::string& type) {
    // Only the argument is lowered: a row name with a capital letter would never match.
    const std::string lower = Platform::LowerAscii(type);
    for (const TTagKind& kind : kKinds)
        if (lower == kind.Name) return &kind;
    return nullptr;
}
