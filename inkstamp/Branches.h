// The branches of the tag writer, one per tag kind. Each writes one tag of
// its kind into the file at output_path from the values in tags.
#pragma once

#include <string>

#include "inkstamp/Report.h"
#include "inkstamp/Tags.h"

void RunApeBranch(const TTags& tags, const std::string& output_path, TRunState& state);
void RunId3v2Branch(const TTags& tags, const std::string& output_path, TRunState& state);
void RunFlacBranch(const TTags& tags, const std::string& output_path, TRunState& state);
void RunOggBranch(const TTags& tags, const std::string& output_path, TRunState& state);
void RunMp4Branch(const TTags& tags, const std::string& output_path, TRunState& state);
void RunWmaBranch(const TTags& tags, const std::string& output_path, TRunState& state);
