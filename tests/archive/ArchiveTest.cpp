// The fixture shared by the archive tests
#include "ArchiveTest.h"

#include "core/archive/TraditionalCipher.h"
#include "core/archive/UnzipFile.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"

#include <algorithm>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace kestrun::test {

std::string mixedBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = (i / 4096) % 2 ? static_cast<char>(random()) : static_cast<char>('a' + i % 7);
    return bytes;
}

void makeZipWithWrongPassword(const std::string& zipPath, const ArchiveFiles& files)
{
    for (;;) {
        makeZip(zipPath, files, "wrongpw ");
        const std::string bytes = readFile(zipPath);
        const std::size_t local = zipLayout(bytes).local.at(0);
        const std::size_t data = local + 30 + getField(bytes, local + 26, 2) + getField(bytes, local + 28, 2);
        const auto checkByte = static_cast<uint8_t>(getField(bytes, local + 14, 4) >> 24);
        archive::TraditionalCipher cipher(archivePassword());
        if (!cipher.acceptHeader(reinterpret_cast<const unsigned char*>(bytes.data() + data), checkByte))
            return;
    }
}

std::vector<std::string> tree(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.push_back(fs::relative(entry.path(), root).generic_string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> temporaryFiles(const std::string& root)
{
    const std::string marker = ".kestrun-";
    std::vector<std::string> found;
    for (const std::string& path : tree(root)) {
        const std::string name = path.substr(path.rfind('/') + 1); // npos + 1 is 0
        const std::size_t at = name.rfind(marker);
        const std::string suffix = at == std::string::npos ? "" : name.substr(at + marker.size());
        const bool ours = name.size() > 1 && name[0] == '.' && at > 1 && suffix.size() == 6 &&
                          suffix.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
        if (ours)
            found.push_back(path);
    }
    return found;
}

void ArchiveTest::SetUp()
{
    fs::create_directories(base);
}

std::string ArchiveTest::unzip(const std::string& path)
{
    try {
        archive::UnzipFile(zip, path);
    } catch (const Exception& error) {
        return error.message();
    }
    return {};
}

void ArchiveTest::expectUnpacked(const ArchiveFiles& files)
{
    for (const auto& [name, content] : files) {
        if (name.back() == '/')
            EXPECT_TRUE(fs::is_directory(base + "/" + name)) << name;
        else
            EXPECT_EQ(readFile(base + "/" + name), content) << name;
    }
}

} // namespace kestrun::test
