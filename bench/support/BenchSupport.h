// Shared pieces of the benchmark programs: timing a child process, medians, sample file trees
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kestrun::bench {

struct Run
{
    double seconds;
    double cpuSeconds; // user + system: what the run costs on a machine shared with other work
    long peakKb;       // the child's peak resident memory
};

// Runs argv in a fresh process and measures it; exits the benchmark when the child fails.
Run timeChild(const std::vector<std::string>& argv);

double median(std::vector<double> values);

// Medians of both sides of an alternating comparison, and each side's peak memory.
struct Comparison
{
    double wall[2];
    double cpu[2];
    long peakKb[2];
};

// Runs ours then theirs, runs times over; each returns the measured run of its side.
Comparison alternate(int runs, const std::function<Run()>& ours, const std::function<Run()>& theirs);

// "<label> wall: <ours> a s, <theirs> b s, ratio r | cpu: ... | peak RSS: ..."
void printComparison(const std::string& label, const char* ours, const char* theirs, const Comparison& result);

// Fills folder with files mixed files totalling about totalBytes: half random bytes, half text, in nested
// folders, sizes drawn from an exponential distribution (the same tree for the same arguments and seed).
void makeMixedTree(const std::filesystem::path& folder, long long totalBytes, int files, unsigned seed = 7);

} // namespace kestrun::bench
