// libFuzzer target: an arbitrary file read as a zip archive and extracted, with the archive password, through
// the archive component (directory, local headers, decryption, inflating, paths, files) into the archive's own
// folder; whatever happens, the archive keeps its bytes and no temporary file of the engine stays behind
#include "core/archive/ZipMaster.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// ".<name>.kestrun-" and six letters or digits: the engine's temporary names.
bool isTemporaryName(const std::string& name)
{
    const std::size_t at = name.rfind(".kestrun-");
    return name.size() > 1 && name[0] == '.' && at != std::string::npos && name.size() - at == 15 &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789", at + 9) == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = [] {
        const fs::path folder = fs::temp_directory_path() / ("kestrun-fuzz-zip-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder.string();
    }();
    const std::string base = root + "/out/";
    const std::string archive = base + "main.zip";
    fs::remove_all(base);
    fs::create_directories(base);
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }

    kestrun::archive::TZipMaster zip;
    zip.setExtrBaseDir(base);
    zip.setZipFileName(archive);
    zip.Extract();
    std::set<std::string> entryNames; // an entry may carry a name like a temporary one
    for (const auto& entry : zip.entries())
        entryNames.insert(entry.name.substr(entry.name.find_last_of("/\\") + 1));
    for (const auto& file : fs::recursive_directory_iterator(base)) {
        const std::string name = file.path().filename().string();
        if (isTemporaryName(name) && !entryNames.count(name))
            std::abort();
    }
    std::string kept(size, '\0');
    std::FILE* file = std::fopen(archive.c_str(), "rb");
    const bool same = file && std::fread(kept.data(), 1, size, file) == size && std::fgetc(file) == EOF &&
                      std::equal(kept.begin(), kept.end(), reinterpret_cast<const char*>(data));
    if (file)
        std::fclose(file);
    if (!same)
        std::abort();
    return 0;
}
