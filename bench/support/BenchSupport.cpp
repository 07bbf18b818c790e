// Shared pieces of the benchmark programs
#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kestrun::bench {

namespace {

double secondsOf(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// prefix followed by the number (written so that GCC 12 raises no false -Wrestrict on string concatenation)
std::string numbered(const char* prefix, int number, const char* suffix = "")
{
    std::string name = prefix;
    name += std::to_string(number);
    name += suffix;
    return name;
}

} // namespace

Run timeChild(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), status);
        std::exit(1);
    }
    return {seconds, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime), usage.ru_maxrss};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Comparison alternate(int runs, const std::function<Run()>& ours, const std::function<Run()>& theirs)
{
    std::vector<double> wall[2], cpu[2];
    Comparison result{{0, 0}, {0, 0}, {0, 0}};
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const Run run = side == 0 ? ours() : theirs();
            wall[side].push_back(run.seconds);
            cpu[side].push_back(run.cpuSeconds);
            result.peakKb[side] = std::max(result.peakKb[side], run.peakKb);
        }
    }
    for (int side = 0; side < 2; ++side) {
        result.wall[side] = median(wall[side]);
        result.cpu[side] = median(cpu[side]);
    }
    return result;
}

void printComparison(const std::string& label, const char* ours, const char* theirs, const Comparison& result)
{
    std::printf("%-12s wall: %s %.3f s, %s %.3f s, ratio %.2fx | cpu: %s %.3f s, %s %.3f s, ratio %.2fx | "
                "peak RSS: %s %ld KB, %s %ld KB\n",
                label.c_str(), ours, result.wall[0], theirs, result.wall[1], result.wall[0] / result.wall[1], ours,
                result.cpu[0], theirs, result.cpu[1], result.cpu[0] / result.cpu[1], ours, result.peakKb[0], theirs,
                result.peakKb[1]);
}

void makeMixedTree(const fs::path& folder, long long totalBytes, int files, unsigned seed)
{
    std::mt19937_64 random(seed);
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

} // namespace kestrun::bench
