// kestrun-release: the maker's release keys, the signing of a release folder and its check
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace kestrun::tools {

constexpr int kToolOk = 0;
constexpr int kToolFailed = 1;   // the command could not be done, or the folder does not match its manifest
constexpr int kToolBadUsage = 2; // the usage went to err

// Runs the tool with its arguments (without the program name): keygen SECRET_FILE, sign SECRET_FILE DIR,
// verify PUBLIC_HEX DIR. What it did goes to out, every problem to err; returns one of the codes above.
int runReleaseTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace kestrun::tools
