// A temporary folder for one test, and small file and environment helpers
#include "support/TempDir.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#ifdef _WIN32
#include "support/WineShell.h"

#include <cctype>
#include <random>
#else
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace kestrun::test {

#ifdef _WIN32
namespace {

// mkdtemp's job: a new folder of a name no other test holds
char* mkdtemp(char* pattern)
{
    std::string text(pattern);
    const auto at = text.rfind("XXXXXX");
    std::random_device device;
    std::mt19937 random(device());
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i)
            text[at + i] = "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
        std::error_code error;
        if (fs::create_directory(text, error)) {
            text.copy(pattern, text.size());
            return pattern;
        }
    }
    return nullptr;
}

int setenv(const char* name, const char* value, int)
{
    return _putenv_s(name, value);
}

int unsetenv(const char* name)
{
    return _putenv_s(name, "");
}

} // namespace

#endif

namespace {

// text in single quotes for the POSIX shell
std::string quoteForShell(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "kestrun-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code error;
    // read-only folders made by a test must not keep their content alive
    for (auto it = fs::recursive_directory_iterator(m_path, error); !error && it != fs::end(it); it.increment(error))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

const std::string& TempDir::path() const
{
    return m_path;
}

std::string TempDir::operator/(const std::string& relative) const
{
    return m_path + "/" + relative;
}

void writeFile(const std::string& path, const std::string& text)
{
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> entriesNamed(const std::string& folder, const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::end(it); it.increment(error))
        if (it->path().filename().string().starts_with(prefix))
            found.push_back(it->path().string());
    std::sort(found.begin(), found.end());
    return found;
}

#ifdef _WIN32
// Under Wine the tests' commands are Linux commands (msgfmt, lnkinfo, zip): the Linux shell runs them, and the
// Windows paths in them are handed over in their Unix form by shellQuote.
int runCommand(const std::string& command)
{
    return runUnixShell(command, nullptr);
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    runUnixShell(command, &output);
    return output;
}

std::string shellQuote(const std::string& text)
{
    const bool drivePath = text.size() >= 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                           (text[2] == '\\' || text[2] == '/');
    return quoteForShell(drivePath ? wineUnixPath(text) : text);
}
#else
int runCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

std::string commandOutput(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer{};
    std::size_t count = 0;
    while ((count = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), count);
    pclose(pipe);
    return output;
}

std::string shellQuote(const std::string& text)
{
    return quoteForShell(text);
}
#endif

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name)
{
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (old)
        m_old = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

} // namespace kestrun::test
