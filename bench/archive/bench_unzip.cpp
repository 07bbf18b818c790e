// Benchmark: UnzipFile and Info-ZIP "unzip -o -q" unpack the same large archive, alternating runs
//
// bench_unzip [work-folder] [runs] [megabytes] [files]
// Builds (once, kept in the work folder) an archive of mixed files, half random and half text in nested
// folders, once with traditional encryption as the download server makes it and once plain; then times each
// tool in a fresh process per run and prints the median times, their ratio and the peak resident memory.
#include "BenchSupport.h"
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void compare(const fs::path& work, const fs::path& archive, const std::string& label, int runs,
             const std::string& password)
{
    const fs::path out = work / "out";
    const auto ours = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_hard_link(archive, out / "main.zip"); // UnzipFile deletes its archive
        return kestrun::bench::timeChild({"/proc/self/exe", "--unzip-one", (out / "main.zip").string()});
    };
    const auto theirs = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> unzip = {"unzip", "-o", "-q"};
        if (!password.empty())
            unzip.insert(unzip.end(), {"-P", password});
        unzip.insert(unzip.end(), {archive.string(), "-d", out.string()});
        return kestrun::bench::timeChild(unzip);
    };
    const kestrun::bench::Comparison result = kestrun::bench::alternate(runs, ours, theirs);
    fs::remove_all(out);
    kestrun::bench::printComparison(label, "UnzipFile", "unzip", result);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--unzip-one") {
        try {
            kestrun::archive::TZipMaster zip;
            kestrun::archive::UnzipFile(zip, argv[2]);
        } catch (const kestrun::Exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
        return 0;
    }
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kestrun-bench-archive";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 250;
    const int files = argc > 4 ? std::atoi(argv[4]) : 2000;
    const std::string password = kestrun::archivePassword();

    const fs::path source = work / "source", encrypted = work / "encrypted.zip", plain = work / "plain.zip";
    if (!fs::exists(encrypted) || !fs::exists(plain)) {
        std::printf("building %lld MB in %d files under %s\n", megabytes, files, work.c_str());
        fs::remove_all(source);
        kestrun::bench::makeMixedTree(source, megabytes * 1024 * 1024, files);
        std::string zip = "cd ";
        zip += kestrun::test::shellQuote(source.string());
        zip += " && zip -q -r ";
        const std::string encryptedCommand = zip + "-P " + kestrun::test::shellQuote(password) + " " +
                                             kestrun::test::shellQuote(encrypted.string()) + " .";
        const std::string plainCommand = zip + kestrun::test::shellQuote(plain.string()) + " .";
        if (std::system(encryptedCommand.c_str()) != 0 || std::system(plainCommand.c_str()) != 0)
            return 1;
        fs::remove_all(source);
    }
    std::printf("archive %.1f MB, %d runs each, alternating\n", static_cast<double>(fs::file_size(encrypted)) / 1e6,
                runs);
    compare(work, encrypted, "traditional", runs, password);
    compare(work, plain, "plain", runs, {});
    return 0;
}
