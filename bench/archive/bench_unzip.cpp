// Benchmark: UnzipFile, Info-ZIP "unzip -o -q" and 7-Zip "7z x" unpack the same large archives, alternating runs
//
// bench_unzip [work-folder] [runs] [megabytes] [files]
// Builds (once, kept in the work folder) an archive of mixed files, half random and half text in nested folders,
// once with traditional encryption as the download server makes it and once plain, and a third archive holding
// the same amount in one encrypted entry; then times each tool in a fresh process per run, the three in turn, and
// prints the median times, UnzipFile's ratio to each peer and the peak resident memory.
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
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Tool
{
    const char* name;
    std::function<kestrun::bench::Run()> run;
    std::vector<double> wall, cpu;
    long peakKb = 0;
};

void compare(const fs::path& work, const fs::path& archive, const std::string& label, int runs,
             const std::string& password)
{
    const fs::path out = work / "out";
    const auto fresh = [&] {
        fs::remove_all(out);
        fs::create_directories(out);
    };
    std::vector<Tool> tools = {
        {"UnzipFile",
         [&] {
             fresh();
             fs::create_hard_link(archive, out / "main.zip"); // UnzipFile deletes its archive
             return kestrun::bench::timeChild({"/proc/self/exe", "--unzip-one", (out / "main.zip").string()});
         }},
        {"unzip",
         [&] {
             fresh();
             std::vector<std::string> unzip = {"unzip", "-o", "-q"};
             if (!password.empty())
                 unzip.insert(unzip.end(), {"-P", password});
             unzip.insert(unzip.end(), {archive.string(), "-d", out.string()});
             return kestrun::bench::timeChild(unzip);
         }},
        {"7z",
         [&] {
             fresh();
             std::vector<std::string> sevenZip = {"7z", "x", "-y", "-bso0", "-bsp0", "-o" + out.string()};
             if (!password.empty())
                 sevenZip.push_back("-p" + password);
             sevenZip.push_back(archive.string());
             return kestrun::bench::timeChild(sevenZip);
         }},
    };
    for (int i = 0; i < runs; ++i) {
        for (Tool& tool : tools) {
            const kestrun::bench::Run run = tool.run();
            tool.wall.push_back(run.seconds);
            tool.cpu.push_back(run.cpuSeconds);
            tool.peakKb = std::max(tool.peakKb, run.peakKb);
        }
    }
    fs::remove_all(out);
    const double ourWall = kestrun::bench::median(tools[0].wall), ourCpu = kestrun::bench::median(tools[0].cpu);
    std::printf("%s\n  %-10s wall %.3f s | cpu %.3f s | peak RSS %ld KB\n", label.c_str(), tools[0].name, ourWall,
                ourCpu, tools[0].peakKb);
    for (std::size_t i = 1; i < tools.size(); ++i) {
        const Tool& tool = tools[i];
        const double wall = kestrun::bench::median(tool.wall), cpu = kestrun::bench::median(tool.cpu);
        std::printf("  %-10s wall %.3f s | cpu %.3f s | peak RSS %ld KB | UnzipFile/%s: wall %.2fx, cpu %.2fx\n",
                    tool.name, wall, cpu, tool.peakKb, tool.name, ourWall / wall, ourCpu / cpu);
    }
}

bool run(const std::string& command)
{
    return std::system(command.c_str()) == 0;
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
    const std::string pw = kestrun::test::shellQuote(password);

    const fs::path source = work / "source", encrypted = work / "encrypted.zip", plain = work / "plain.zip";
    const fs::path single = work / "single.zip";
    if (!fs::exists(encrypted) || !fs::exists(plain) || !fs::exists(single)) {
        std::printf("building %lld MB in %d files under %s\n", megabytes, files, work.c_str());
        fs::remove_all(source);
        kestrun::bench::makeMixedTree(source / "tree", megabytes * 1024 * 1024, files);
        const std::string tree = "cd " + kestrun::test::shellQuote((source / "tree").string()) + " && ";
        fs::remove(encrypted);
        fs::remove(plain);
        fs::remove(single);
        // the single entry: every file of the tree one after the other
        const std::string joined = "find . -type f | sort | xargs cat | zip -q -P " + pw + " " +
                                   kestrun::test::shellQuote(single.string()) + " -";
        if (!run(tree + "zip -q -r -P " + pw + " " + kestrun::test::shellQuote(encrypted.string()) + " .") ||
            !run(tree + "zip -q -r " + kestrun::test::shellQuote(plain.string()) + " .") || !run(tree + joined))
            return 1;
        fs::remove_all(source);
    }
    std::printf("archives %.1f MB (%d files), %.1f MB (one entry); %d runs each, alternating\n",
                static_cast<double>(fs::file_size(encrypted)) / 1e6, files,
                static_cast<double>(fs::file_size(single)) / 1e6, runs);
    compare(work, encrypted, "traditional", runs, password);
    compare(work, plain, "plain", runs, {});
    compare(work, single, "traditional, one entry", runs, password);
    return 0;
}
