// Files marked so that programs leave them alone: read-only, and on Windows also hidden and system
#pragma once

#include <string>

namespace kestrun::test {

// Marks the file at path read-only; on Windows also hidden and system. Throws std::runtime_error when it cannot.
void protectFile(const std::string& path);

// True while the file at path carries any of those marks.
bool isProtected(const std::string& path);

} // namespace kestrun::test
