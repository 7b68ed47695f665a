// The command-line arguments after the program's name, as UTF-8 text: Linux
// gives them as the bytes they are, Windows as UTF-16 through wmain.
#pragma once

#include <string>
#include <vector>

#include "Platform/WideText.h"

namespace Platform {

// A program started with no arguments at all (argc 0) gets none either.
inline std::vector<std::string> Arguments(int argc, char** argv) {
    if (argc < 2) return {};
    return {argv + 1, argv + argc};
}

// The wide arguments of wmain.
inline std::vector<std::string> Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));
    return args;
}

}  // namespace Platform
