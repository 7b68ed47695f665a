// The tag kinds a tags file can name, each with the branch that writes it.
// The tags-file reader takes a type as known when it names a row here, and
// the run flow runs that row's branch: a new writer is one more row.
#pragma once

#include <span>
#include <string>

#include "inkstamp/Report.h"
#include "inkstamp/Tags.h"

// Writes one tag of a kind into the file at output_path from the values in tags.
using TBranch = void (*)(const TTags& tags, const std::string& output_path, TRunState& state);

struct TTagKind {
    const char* Name;  // lower case
    TBranch Branch;    // nullptr: the kind's writer is not in this build
};

// Every kind, each once.
std::span<const TTagKind> TagKinds();

// The kind that type names, in any letter case; nullptr when it names none.
const TTagKind* FindTagKind(const std::string& type);
