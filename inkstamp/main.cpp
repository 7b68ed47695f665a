// The entry point hands the command-line arguments, as UTF-8 text, to the run.
#include "Platform/Arguments.h"
#include "inkstamp/RunFlow.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return RunInkstamp(Platform::Arguments(argc, argv)); }
#else
int main(int argc, char** argv) { return RunInkstamp(Platform::Arguments(argc, argv)); }
#endif
