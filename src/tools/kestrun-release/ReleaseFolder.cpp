// A release folder as the maker's tool sees it: its regular files, their sizes and SHA-256, its manifest
#include "tools/kestrun-release/ReleaseFolder.h"

#include "core/release/Sha256.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace kestrun::tools {

namespace {

const std::string kTemporaryName = std::string(release::kManifestName) + ".new";

std::string utf8Name(const fs::path& path)
{
    const std::u8string name = path.filename().u8string();
    return {name.begin(), name.end()};
}

} // namespace

std::vector<std::string> releaseFileNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = utf8Name(it->path());
        if (it->is_regular_file(error) && !it->is_symlink(error) && name != release::kManifestName &&
            name != kTemporaryName)
            names.push_back(name);
    }
    if (error)
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    std::sort(names.begin(), names.end());
    return names;
}

release::ManifestEntry hashFile(const fs::path& path, std::string name)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    release::Sha256 hash;
    std::vector<char> buffer(1 << 16);
    std::uint64_t size = 0;
    while (file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || file.gcount() > 0) {
        hash.append(buffer.data(), static_cast<std::size_t>(file.gcount()));
        size += static_cast<std::uint64_t>(file.gcount());
    }
    if (file.bad())
        throw std::runtime_error("cannot read " + path.string());
    return {std::move(name), size, hash.digest()};
}

std::string readFolderFile(const fs::path& folder, const std::string& name, std::size_t limit)
{
    const fs::path path = folder / name;
    std::ifstream file(path, std::ios::binary);
    std::string text(limit + 1, '\0');
    if (file)
        file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (!file.is_open() || file.bad())
        throw std::runtime_error("cannot read " + path.string());
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

void writeFolderFile(const fs::path& folder, const std::string& name, const std::string& text)
{
    const fs::path path = folder / name;
    const fs::path temporary = folder / (name + ".new");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        file.close();
        if (!file) {
            std::error_code ignored; // the write error is the one to tell
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored; // the rename error is the one to tell
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + path.string() + ": " + error.message());
    }
}

bool liesInside(const fs::path& path, const fs::path& folder)
{
    std::error_code error;
    const fs::path root = fs::canonical(folder, error);
    if (error)
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());
    // the folder that holds the file as given (a link there would be listed or uploaded), and the file it leads to
    for (const fs::path& place :
         {fs::weakly_canonical(fs::absolute(path).parent_path()), fs::weakly_canonical(path).parent_path()}) {
        for (fs::path at = place;; at = at.parent_path()) {
            if (at == root)
                return true;
            if (at == at.parent_path())
                break;
        }
    }
    return false;
}

} // namespace kestrun::tools
