/*
 * Builds and recognises the names of temporary files, and clears leftovers that are not journals.
 * Builders and matcher share one mark and suffix, so a changed form must be changed in both.
 */
#include "Platform/TemporaryFiles.h"

#include <cctype>

#include "Platform/Exceptions.h"
#include "Platform/SaveJournal.h"

namespace Platform {

namespace {

constexpr const char* kMark = ".inkstamp";
constexpr const char* kSuffix = ".tmp";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) { return path + kMark + kSuffix; }

std::string UniqueTemporaryPathFor(const std::string& path, const std::string& unique) {
    return path + kMark + "-" + unique + kSuffix;
}

bool IsTemporaryNameFor(const std::string& target_name, const std::string& name) {
    const std::string stem = target_name + kMark;
    if (name.size() < stem.size() || name.compare(0, stem.size(), stem) != 0 || !EndsWith(name, kSuffix)) return false;
    // The mark's end cannot overlap the suffix, so a name that passed both tests holds both in
    // full and this subtraction cannot wrap.
    const std::string middle = name.substr(stem.size(), name.size() - stem.size() - std::string(kSuffix).size());
    if (middle.empty()) return true;
    // For song.mp3, the name song.mp3.inkstamp-Ab12Cd.tmp leaves -Ab12Cd here: the dash and six
    // characters.
    if (middle.size() != kTemporaryUniqueLength + 1 || middle[0] != '-') return false;
    // The cast is needed because isalnum is undefined for negative char values, as in UTF-8 names.
    for (std::size_t i = 1; i < middle.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(middle[i]))) return false;
    return true;
}

TLeftoverAction RemoveUnlessJournal(TFileStream& leftover) {
    return StartsAJournal(leftover) ? TLeftoverAction::Keep : TLeftoverAction::Remove;
}

void RemoveLeftoverTemporaryFiles(const std::string& path) {
    try {
        // An exception ends the whole pass, so leftovers not yet reached stay too.
        SettleLeftoverTemporaryFiles(path, RemoveUnlessJournal);
    } catch (const Exception&) {
        // A leftover that cannot be read stays.
    }
}

}  // namespace Platform
