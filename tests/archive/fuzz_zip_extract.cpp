// libFuzzer target: an arbitrary file read as a zip archive and extracted, with the archive password, through
// the archive component (directory, local headers, decryption, inflating, paths, files)
#include "core/archive/ZipMaster.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string root = [] {
        const fs::path folder = fs::temp_directory_path() / ("kestrun-fuzz-zip-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder.string();
    }();
    const std::string archive = root + "/input.zip";
    const std::string base = root + "/out/";
    if (std::FILE* file = std::fopen(archive.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    fs::remove_all(base);
    fs::create_directories(base);

    kestrun::archive::TZipMaster zip;
    zip.setExtrBaseDir(base);
    zip.setZipFileName(archive);
    zip.Extract();
    return 0;
}
