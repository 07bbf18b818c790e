/*
 * Supplies the function through which planUpdate asks for the state of installed files. A relative
 * path is resolved to a spelling on disk, then the file there is measured and, if its size is the
 * one wanted, read through once for the single digest the check names. Calls share the resolver's
 * folder listings, but file contents are read afresh each time.
 */
#include "core/sync/InstalledFiles.h"

#include "core/archive/Crc32.h"
#include "core/platform/FileSystem.h"
#include "core/platform/NameMatching.h"

#include <array>
#include <memory>
#include <fstream>
#include <system_error>

namespace kestrun::sync {

namespace {

std::optional<FileState> readState(const std::string& nativePath, ContentCheck check, std::uint64_t sizeWanted)
{
    const std::filesystem::path path = platform::nativeFsPath(nativePath);
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)))
        return std::nullopt;
    FileState state;
    state.size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    // Both digests are still zero here. That is harmless only because isEqual compares sizes
    // before it looks at a digest.
    if (state.size != sizeWanted)
        return state;

    std::ifstream in(path, std::ios::binary);
    release::Sha256 sha256;
    std::uint32_t crc = 0;
    std::array<char, 1 << 16> buffer;
    std::uint64_t read = 0;
    while (in) {
        in.read(buffer.data(), buffer.size());
        const auto count = static_cast<std::size_t>(in.gcount());
        if (check == ContentCheck::Sha256)
            sha256.append(buffer.data(), count);
        else
            crc = archive::continueCrc32(crc, reinterpret_cast<const unsigned char*>(buffer.data()), count);
        read += count;
    }
    // A file that could not be opened never reaches eof and ends here. An empty one passes: its
    // first read meets the end with 0 of 0 bytes.
    if (!in.eof() || read != state.size)
        return std::nullopt; // unreadable, or changed while it was read
    state.sha256 = sha256.digest();
    state.crc32 = crc;
    return state;
}

} // namespace

InstalledFiles filesBelow(std::string installFolder)
{
    // each folder listed once for all the paths below it, and none below one that does not exist (a first install)
    auto names = std::make_shared<platform::NameResolver>(installFolder);
    if (!installFolder.empty() && installFolder.back() != '/' && installFolder.back() != '\\')
        installFolder += '/';
    // std::function may copy this closure; the shared pointer keeps all copies on one resolver.
    return [folder = std::move(installFolder), names](const std::string& relativePath, ContentCheck check,
                                                      std::uint64_t sizeWanted) {
        return readState(folder + names->resolve(relativePath), check, sizeWanted);
    };
}

} // namespace kestrun::sync
