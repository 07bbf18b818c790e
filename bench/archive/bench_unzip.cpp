// Benchmark: UnzipFile and Info-ZIP "unzip -o -q" unpack the same large archive, alternating runs
//
// bench_unzip [work-folder] [runs] [megabytes] [files]
// Builds (once, kept in the work folder) an archive of mixed files, half random and half text in nested
// folders, once with traditional encryption as the download server makes it and once plain; then times each
// tool in a fresh process per run and prints the median times, their ratio and the peak resident memory.
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Run
{
    double seconds;
    double cpuSeconds; // user + system: what the run costs on a machine shared with other work
    long peakKb;
};

double secondsOf(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string quote(const std::string& text)
{
    std::string result = "'";
    for (char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// prefix followed by the number (written so that GCC 12 raises no false -Wrestrict on string concatenation)
std::string numbered(const char* prefix, int number, const char* suffix = "")
{
    std::string name = prefix;
    name += std::to_string(number);
    name += suffix;
    return name;
}

void makeSourceTree(const fs::path& folder, long long totalBytes, int files)
{
    std::mt19937_64 random(7);
    static const char* const words[] = {"artikel", "bestelling", "klant", "levering", "prijs",  "voorraad",
                                        "korting", "factuur",    "order", "winkel",   "aantal", "datum"};
    std::exponential_distribution<double> sizes(1.0);
    const double mean = static_cast<double>(totalBytes) / files;
    std::vector<char> buffer;
    for (int i = 0; i < files; ++i) {
        const fs::path dir = folder / numbered("d", i % 8) / numbered("e", i % 13) / numbered("f", i % 5);
        fs::create_directories(dir);
        const auto size = static_cast<std::size_t>(std::min(sizes(random) * mean, mean * 8) + 1);
        buffer.resize(size);
        if (i % 2 == 0) {
            for (char& c : buffer)
                c = static_cast<char>(random());
        } else {
            std::size_t at = 0;
            while (at < size) {
                std::string word = words[random() % 12];
                word += (random() % 9) ? " " : ";\r\n";
                for (char c : word)
                    if (at < size)
                        buffer[at++] = c;
            }
        }
        std::ofstream(dir / numbered("file", i, i % 2 ? ".txt" : ".bin"), std::ios::binary)
            .write(buffer.data(), static_cast<std::streamsize>(size));
    }
}

// Runs argv in a fresh process; wall time and the child's peak resident memory.
Run timeChild(const std::vector<std::string>& args)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
        std::exit(1);
    }
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void compare(const fs::path& work, const fs::path& archive, const std::string& label, int runs,
             const std::string& password)
{
    const fs::path out = work / "out";
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    long oursPeak = 0, theirsPeak = 0;
    for (int i = 0; i < runs; ++i) {
        fs::remove_all(out);
        fs::create_directories(out);
        fs::create_hard_link(archive, out / "main.zip"); // UnzipFile deletes its archive
        const Run a = timeChild({"/proc/self/exe", "--unzip-one", (out / "main.zip").string()});
        fs::remove_all(out);
        fs::create_directories(out);
        std::vector<std::string> unzip = {"unzip", "-o", "-q"};
        if (!password.empty())
            unzip.insert(unzip.end(), {"-P", password});
        unzip.insert(unzip.end(), {archive.string(), "-d", out.string()});
        const Run b = timeChild(unzip);
        ours.push_back(a.seconds);
        theirs.push_back(b.seconds);
        oursCpu.push_back(a.cpuSeconds);
        theirsCpu.push_back(b.cpuSeconds);
        oursPeak = std::max(oursPeak, a.peakKb);
        theirsPeak = std::max(theirsPeak, b.peakKb);
    }
    fs::remove_all(out);
    const double o = median(ours), t = median(theirs), oc = median(oursCpu), tc = median(theirsCpu);
    std::printf("%-12s wall: UnzipFile %.3f s, unzip %.3f s, ratio %.2fx | cpu: UnzipFile %.3f s, unzip %.3f s, "
                "ratio %.2fx | peak RSS: UnzipFile %ld KB, unzip %ld KB\n",
                label.c_str(), o, t, o / t, oc, tc, oc / tc, oursPeak, theirsPeak);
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
        makeSourceTree(source, megabytes * 1024 * 1024, files);
        std::string zip = "cd ";
        zip += quote(source.string());
        zip += " && zip -q -r ";
        const std::string encryptedCommand = zip + "-P " + quote(password) + " " + quote(encrypted.string()) + " .";
        const std::string plainCommand = zip + quote(plain.string()) + " .";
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
