// The tag writer's run from banner to exit code.
#pragma once

#include <string>
#include <vector>

// args holds the command-line arguments without the program name. Returns
// the process exit code.
int RunInkstamp(const std::vector<std::string>& args);
