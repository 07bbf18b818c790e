// Benchmark: DownloadFile and "curl -o" fetch the same large file from a static server on 127.0.0.1, alternating
//
// bench_download [work-folder] [runs] [megabytes] [python|busybox|https]
// Makes (once, kept in the work folder) a file of the given size, serves the folder with the chosen server,
// then runs each fetch in a fresh process per run and prints the median throughputs, their ratio and the
// peak resident memory of each side. https: Python's http.server behind TLS with a certificate of a test
// authority made for the run, which both sides trust (SSL_CERT_FILE for DownloadFile, --cacert for curl).
#include "BenchSupport.h"
#include "core/common/Exceptions.h"
#include "core/net/DownloadFile.h"
#include "support/StaticHttpServer.h"
#include "support/TlsStaticServer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void makeFile(const fs::path& path, long long megabytes)
{
    if (fs::exists(path) && fs::file_size(path) == static_cast<std::uintmax_t>(megabytes) << 20)
        return;
    fs::create_directories(path.parent_path());
    std::mt19937_64 random(11);
    std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (long long i = 0; i < megabytes; ++i) {
        for (auto& word : block)
            word = random();
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
}

int fetchOnly(const std::string& base, const std::string& name, const std::string& localPath)
{
    setenv("KESTRUN_DOWNLOAD_BASE", base.c_str(), 1);
    try {
        kestrun::net::TIdHTTP http;
        kestrun::DownloadFile(http, name, localPath);
    } catch (const kestrun::Exception& error) {
        std::fprintf(stderr, "DownloadFile: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--fetch")
        return fetchOnly(argv[2], argv[3], argv[4]);

    const fs::path work = argc > 1 ? argv[1] : fs::temp_directory_path() / "kestrun-bench-download";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 1024;
    const std::string engine = argc > 4 ? argv[4] : "python";

    const fs::path source = work / "www" / "velor07" / "big.bin";
    makeFile(source, megabytes);
    const fs::path target = work / "fetched.bin";
    std::unique_ptr<kestrun::test::StaticHttpServer> plain;
    std::unique_ptr<kestrun::test::TlsStaticServer> secure;
    std::vector<std::string> curlTrust;
    if (engine == "https") {
        secure = std::make_unique<kestrun::test::TlsStaticServer>((work / "www").string());
        const std::string authority = secure->certificates().authorityFile();
        setenv("SSL_CERT_FILE", authority.c_str(), 1);
        curlTrust = {"--cacert", authority};
    } else {
        plain = std::make_unique<kestrun::test::StaticHttpServer>(
            (work / "www").string(), engine == "busybox" ? kestrun::test::StaticHttpServer::Engine::Busybox
                                                         : kestrun::test::StaticHttpServer::Engine::Python);
    }
    const std::string base = (secure ? secure->baseUrl() : plain->baseUrl()) + "velor07/";
    const std::string self = fs::canonical("/proc/self/exe").string();
    std::vector<std::string> curlCommand = {"curl", "-s", "-f", "-o", target.string()};
    curlCommand.insert(curlCommand.end(), curlTrust.begin(), curlTrust.end());
    curlCommand.push_back(base + "big.bin");

    std::vector<double> ours, curl;
    long oursPeak = 0, curlPeak = 0;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            const bool oursNow = (side == 0) == (i % 2 == 0);
            fs::remove(target);
            const kestrun::bench::Run run =
                oursNow ? kestrun::bench::timeChild({self, "--fetch", base, "big.bin", target.string()})
                        : kestrun::bench::timeChild(curlCommand);
            if (fs::file_size(target) != fs::file_size(source)) {
                std::fprintf(stderr, "short file from %s\n", oursNow ? "DownloadFile" : "curl");
                return 1;
            }
            const double throughput = static_cast<double>(megabytes) / run.seconds;
            (oursNow ? ours : curl).push_back(throughput);
            long& peak = oursNow ? oursPeak : curlPeak;
            peak = std::max(peak, run.peakKb);
            std::printf("run %d %-12s %8.1f MiB/s  peak %6ld KiB\n", i + 1, oursNow ? "DownloadFile" : "curl",
                        throughput, run.peakKb);
        }
    }
    fs::remove(target);
    const char* const serverName = engine == "https"     ? "python3 http.server behind TLS (https)"
                                   : engine == "busybox" ? "busybox httpd"
                                                         : "python3 http.server";
    std::printf("server: %s, file %lld MiB, %d runs each\n", serverName, megabytes, runs);
    std::printf("median DownloadFile %.1f MiB/s, curl %.1f MiB/s, ratio %.3f\n", kestrun::bench::median(ours),
                kestrun::bench::median(curl), kestrun::bench::median(ours) / kestrun::bench::median(curl));
    std::printf("peak resident memory: DownloadFile %ld KiB, curl %ld KiB\n", oursPeak, curlPeak);
    return 0;
}
