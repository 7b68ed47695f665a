// The temporary files a save puts beside the file it replaces. They carry a
// form of their own, "<file name>.inkstamp.tmp" (or, where that name is
// taken by something that is not a leftover of ours,
// "<file name>.inkstamp-XXXXXX.tmp"), so that no file of the user's is ever
// taken for one. The writer holds an exclusive flock lock on its temporary
// file until it is renamed or removed; a leftover of a killed run is a file
// of that form, owned by us, that nobody holds.
#pragma once

#include <string>

namespace Platform {

// "<path>.inkstamp.tmp": the first name a save of path tries.
std::string TemporaryPathFor(const std::string& path);

// Whether name (a file name without folder) has the form of a temporary file
// of ours for the file named target_name.
bool IsTemporaryNameFor(const std::string& target_name, const std::string& name);

// Creates a temporary file for path beside it, exclusively (never opening
// or emptying anything that stands there), with mode 0600 and an exclusive
// lock held. Returns the descriptor and sets created_path. Throws
// EFCreateError.
int CreateTemporaryFileFor(const std::string& path, std::string& created_path);

// Removes the temporary files of ours for path that killed runs left beside
// it: regular files of the form above, owned by this user, whose lock nobody
// holds. Anything else is left alone. Never throws.
void RemoveLeftoverTemporaryFiles(const std::string& path);

}  // namespace Platform
