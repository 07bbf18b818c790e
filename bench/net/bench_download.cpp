// Benchmark: DownloadFile and "curl -o" fetch the same large file from a static server on 127.0.0.1, alternating
//
// bench_download [work-folder] [runs] [megabytes] [python|busybox|https] [sha256]
// Makes (once, kept in the work folder) a file of the given size, serves the folder with the chosen server,
// then runs each fetch in a fresh process per run and prints the median throughputs, their ratio and the
// peak resident memory of each side. https: Python's http.server behind TLS with a certificate of a test
// authority made for the run, which both sides trust (SSL_CERT_FILE for DownloadFile, --cacert for curl).
// sha256: DownloadFile checks the file as a build with a release key does, hashing it while it arrives and
// comparing its size and SHA-256 with those of its entry.
#include "BenchSupport.h"
#include "core/common/Exceptions.h"
#include "core/net/DownloadFile.h"
#include "core/release/FileCheck.h"
#include "core/release/Hex.h"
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

// The file's entry as a release manifest would list it, its SHA-256 read once.
kestrun::release::ManifestEntry entryOf(const fs::path& path)
{
    kestrun::release::Sha256 hash;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0)
        hash.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    return {path.filename().string(), fs::file_size(path), hash.digest()};
}

// entry: "<sha256 hex>:<size>" to check the file against, empty for none.
int fetchOnly(const std::string& base, const std::string& name, const std::string& localPath, const std::string& entry)
{
    setenv("KESTRUN_DOWNLOAD_BASE", base.c_str(), 1);
    try {
        kestrun::net::TIdHTTP http;
        std::unique_ptr<kestrun::release::FileCheck> check;
        kestrun::release::ManifestEntry listed{name, 0, {}};
        if (!entry.empty()) {
            listed.sha256 = *kestrun::release::fromHex<32>(entry.substr(0, 64));
            listed.size = std::stoull(entry.substr(65));
            check = std::make_unique<kestrun::release::FileCheck>(name, listed);
        }
        kestrun::DownloadFile(http, name, localPath, check.get(), kestrun::FileUse::ReadOnce);
    } catch (const kestrun::Exception& error) {
        std::fprintf(stderr, "DownloadFile: %s\n", error.what());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 5 || argc == 6) && std::string(argv[1]) == "--fetch")
        return fetchOnly(argv[2], argv[3], argv[4], argc == 6 ? argv[5] : "");

    const fs::path work = argc > 1 ? argv[1] : fs::temp_directory_path() / "kestrun-bench-download";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 1024;
    const std::string engine = argc > 4 ? argv[4] : "python";
    const bool hashed = argc > 5 && std::string(argv[5]) == "sha256";

    const fs::path source = work / "www" / "velor07" / "big.bin";
    makeFile(source, megabytes);
    std::vector<std::string> checkArguments;
    if (hashed) {
        const kestrun::release::ManifestEntry entry = entryOf(source);
        checkArguments.push_back(kestrun::release::toHex(entry.sha256) + ":" + std::to_string(entry.size));
    }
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
            std::vector<std::string> ourCommand = {self, "--fetch", base, "big.bin", target.string()};
            ourCommand.insert(ourCommand.end(), checkArguments.begin(), checkArguments.end());
            const kestrun::bench::Run run = kestrun::bench::timeChild(oursNow ? ourCommand : curlCommand);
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
    std::printf("server: %s, file %lld MiB, %d runs each%s\n", serverName, megabytes, runs,
                hashed ? ", DownloadFile checking the file's size and SHA-256 as it arrives" : "");
    std::printf("median DownloadFile %.1f MiB/s, curl %.1f MiB/s, ratio %.3f\n", kestrun::bench::median(ours),
                kestrun::bench::median(curl), kestrun::bench::median(ours) / kestrun::bench::median(curl));
    std::printf("peak resident memory: DownloadFile %ld KiB, curl %ld KiB\n", oursPeak, curlPeak);
    return 0;
}
