// A temporary folder for one test, removed with everything in it when the test ends
#pragma once

#include <string>
#include <vector>

namespace kestrun::test {

class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder's native path, without a trailing "/".
    const std::string& path() const;
    // path() + "/" + relative.
    std::string operator/(const std::string& relative) const;

private:
    std::string m_path;
};

// Writes text to a file, creating its parent folders; throws std::runtime_error when it cannot.
void writeFile(const std::string& path, const std::string& text);
// The whole content of a file; empty when it cannot be read.
std::string readFile(const std::string& path);
// The paths of the entries of folder whose names start with prefix, sorted; none when it cannot be listed.
std::vector<std::string> entriesNamed(const std::string& folder, const std::string& prefix);
// Runs a shell command; returns its exit status (-1 when it could not run).
int runCommand(const std::string& command);
// Runs a shell command and returns what it printed on standard output.
std::string commandOutput(const std::string& command);
// The text in single quotes for a shell command line.
std::string shellQuote(const std::string& text);

// Sets (or with nullptr unsets) an environment variable for the life of the object, then restores it.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had;
    std::string m_old;
};

} // namespace kestrun::test
