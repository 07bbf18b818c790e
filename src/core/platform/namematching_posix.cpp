// Case-insensitive name matching on Linux, as Wine matches the names on its drives
#include "core/platform/NameMatching.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kestrun::platform {

namespace {

std::string folded(std::string_view name)
{
    std::string result(name);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

// The names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool isDelimiter(char c)
{
    return c == '/' || c == '\\';
}

std::vector<std::string_view> components(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = start;
        while (end < path.size() && !isDelimiter(path[end]))
            ++end;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string trimmedBase(std::string_view base)
{
    std::string result(base);
    while (!result.empty() && result.back() == '/')
        result.pop_back();
    return result;
}

} // namespace

std::string resolveBelow(std::string_view nativeBase, std::string_view relativePath)
{
    std::string result = trimmedBase(nativeBase);
    const auto parts = components(relativePath);
    bool exists = true; // below a component that matched nothing, nothing can match
    for (const std::string_view part : parts) {
        const std::string folder = result;
        result += '/';
        if (!exists || part == "." || part == "..") {
            result += part;
            continue;
        }
        struct stat info
        {
        };
        if (::lstat((result + std::string(part)).c_str(), &info) == 0) {
            result += part;
            continue;
        }
        const std::string key = folded(part);
        std::string match;
        for (const std::string& name : listFolder(folder))
            if (folded(name) == key) {
                match = name;
                break;
            }
        exists = !match.empty();
        result += exists ? match : std::string(part);
    }
    if (parts.empty() || (!relativePath.empty() && isDelimiter(relativePath.back())))
        result += '/';
    return result;
}

// The names of each folder below the base that has been looked into, keyed by its resolved relative path.
struct NameResolver::Folders
{
    struct Names
    {
        std::unordered_set<std::string> exact;
        std::unordered_map<std::string, std::string> byFolded; // the first name in byte order for each folded form

        void add(const std::string& name)
        {
            exact.insert(name);
            byFolded.emplace(folded(name), name);
        }
    };
    std::unordered_map<std::string, Names> known;
};

NameResolver::NameResolver(std::string nativeBase)
    : m_base(trimmedBase(nativeBase)), m_folders(std::make_unique<Folders>())
{
}

NameResolver::~NameResolver() = default;

std::string NameResolver::resolve(std::string_view relativePath)
{
    std::string result;
    bool exists = true;
    for (const std::string_view part : components(relativePath)) {
        auto [names, isNew] = m_folders->known.try_emplace(result);
        if (isNew && exists)
            for (const std::string& name : listFolder(m_base + "/" + result))
                names->second.add(name);
        Folders::Names& folder = names->second;
        std::string name(part);
        if (!folder.exact.count(name)) {
            const auto match = folder.byFolded.find(folded(name));
            if (match != folder.byFolded.end()) {
                name = match->second;
            } else {
                folder.add(name);
                exists = false; // a new folder is empty: nothing below it needs listing
            }
        }
        if (!result.empty())
            result += '/';
        result += name;
    }
    if (!exists)
        m_folders->known.try_emplace(result);
    return result;
}

} // namespace kestrun::platform
