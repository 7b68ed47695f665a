// Reading a tags file into a TTags record.
#pragma once

#include <string>
#include <vector>

#include "inkstamp/Tags.h"

// Fills every field of tags from the file at path (a missing file gives an
// empty record) and answers whether the type names a tag kind (TagKinds.h).
// A file that exists but cannot be opened raises EFOpenError.
bool ReadTagsFile(const std::string& path, TTags& tags);

// The same, from the bytes of a tags file.
bool ReadTagsText(const std::vector<unsigned char>& bytes, TTags& tags);
