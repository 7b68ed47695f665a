// The entry point hands the command-line arguments, as UTF-8 text, to the run.
// Windows gives them as UTF-16 through wmain; Linux as the bytes they are.
#include <string>
#include <vector>

#include "inkstamp/RunFlow.h"

#ifdef _WIN32
#include "Platform/Windows/WideText.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Platform::Utf8FromWide(argv[i]));
    return RunInkstamp(args);
}
#else
int main(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return RunInkstamp(args);
}
#endif
