// The temporary files a save puts beside the file it replaces. They carry a
// form of their own, "<file name>.inkstamp.tmp" (or, where that name is
// taken by something that is not a leftover of ours,
// "<file name>.inkstamp-XXXXXX.tmp"), so that no file of the user's is ever
// taken for one. The writer holds an exclusive flock lock on its temporary
// file until it is renamed or removed; a leftover of a killed run is a file
// of that form, owned by us, that nobody holds. On Windows the writer holds
// its temporary file open with no sharing instead, and a leftover is a
// regular file of that form that nobody holds open and that we may delete.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Platform/FileHandle.h"
#include "Platform/FileStream.h"

namespace Platform {

// "<path>.inkstamp.tmp": the first name a save of path tries.
std::string TemporaryPathFor(const std::string& path);

// "<path>.inkstamp-<unique>.tmp", the name taken when the first one is
// taken; unique is kTemporaryUniqueLength ASCII letters or digits.
std::string UniqueTemporaryPathFor(const std::string& path, const std::string& unique);
inline constexpr std::size_t kTemporaryUniqueLength = 6;
inline constexpr std::size_t kTemporarySuffixLength = 4;  // ".tmp"

// Whether name (a file name without folder) has the form of a temporary file
// of ours for the file named target_name.
bool IsTemporaryNameFor(const std::string& target_name, const std::string& name);

// What becomes of one leftover that SettleLeftoverTemporaryFiles holds.
enum class TLeftoverAction { Remove, Keep };
using TLeftoverDecision = std::function<TLeftoverAction(TFileStream& leftover)>;

// Keeps a save's journal (SaveJournal.h), removes anything else: the
// decision of every removal that does not replay journals.
TLeftoverAction RemoveUnlessJournal(TFileStream& leftover);

// Creates a temporary file for path beside it, exclusively (never opening
// or emptying anything that stands there), with mode 0600 and an exclusive
// lock held (Windows: opened with no sharing). Returns the open file and
// sets created_path. A leftover under the first name is removed first,
// unless it is a journal. Throws EFCreateError.
TFileHandle CreateTemporaryFileFor(const std::string& path, std::string& created_path);

// Goes through the temporary files of ours for path that killed runs left
// beside it: regular files of the form above, owned by this user, whose lock
// nobody holds (Windows: that nobody holds open and we may delete; never a
// folder or a link). Holds each one (its lock; Windows: no sharing) while
// decide looks at it through a stream at its start, and removes it when
// decide says so. Anything else is left alone. An exception of decide
// passes through, after the leftover in hand is let go (it stays).
void SettleLeftoverTemporaryFiles(const std::string& path, const TLeftoverDecision& decide);

// Removes the leftovers of killed rewrites for path (every leftover but a
// journal, which only RecoverInterruptedSaves settles). Never throws.
void RemoveLeftoverTemporaryFiles(const std::string& path);

}  // namespace Platform
