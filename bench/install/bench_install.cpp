// Benchmark: a whole component installation (the engine library, main.zip and upgrade.zip fetched, both
// archives unpacked) by the wizard's core, against curl + unzip doing the same sequence, alternating
//
// bench_install [work-folder] [runs] [megabytes] [python|busybox]
// Builds the server's files once (kept in the work folder): main.zip with ~90% of the bytes, upgrade.zip with
// the rest, both encrypted as the download server's are; serves them from a real static server on 127.0.0.1;
// runs each side in a fresh process per run; prints the median wall and CPU times, their ratios and the peak
// resident memory of each side.
#include "BenchSupport.h"
#include "core/archive/UnzipFile.h"
#include "core/archive/ZipMaster.h"
#include "core/common/Exceptions.h"
#include "core/common/Settings.h"
#include "core/net/DownloadFile.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrun;

namespace {

// The component installation's work, as the wizard does it, into folder (with its trailing "/").
int installOnce(const std::string& folder)
{
    try {
        net::TIdHTTP http;
        archive::TZipMaster zipMaster;
        DownloadFile(http, "DelZip179.dll", folder + "DelZip179.dll");
        zipMaster.setDLLDirectory(folder);
        DownloadFile(http, "main.zip", folder + "main.zip");
        archive::UnzipFile(zipMaster, folder + "main.zip");
        DownloadFile(http, "upgrade.zip", folder + "upgrade.zip");
        archive::UnzipFile(zipMaster, folder + "upgrade.zip");
    } catch (const Exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}

void makeServerFiles(const fs::path& www, long long megabytes, const std::string& password)
{
    const fs::path velor = www / "velor07";
    if (fs::exists(velor / "upgrade.zip"))
        return;
    std::printf("building %lld MB of archives under %s\n", megabytes, www.c_str());
    fs::create_directories(velor);
    const fs::path source = www.parent_path() / "source";
    const struct
    {
        const char* name;
        long long bytes;
        int files;
        unsigned seed;
    } archives[] = {{"main", megabytes * 9 / 10 << 20, 1800, 7}, {"upgrade", megabytes / 10 << 20, 200, 7}};
    for (const auto& archive : archives) {
        fs::remove_all(source);
        bench::makeMixedTree(source, archive.bytes, archive.files, archive.seed);
        const std::string zip = "cd " + test::shellQuote(source.string()) + " && zip -q -r -P " +
                                test::shellQuote(password) + " " +
                                test::shellQuote((velor / (std::string(archive.name) + ".zip")).string()) + " .";
        if (std::system(zip.c_str()) != 0)
            std::exit(1);
    }
    fs::remove_all(source);
    std::ofstream(velor / "DelZip179.dll", std::ios::binary) << std::string(1 << 20, 'E');
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--install-one")
        return installOnce(argv[2]);

    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kestrun-bench-install";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 250;
    const bool python = argc > 4 && std::string(argv[4]) == "python";
    const std::string password = archivePassword();

    makeServerFiles(work / "www", megabytes, password);
    test::StaticHttpServer server((work / "www").string(), python ? test::StaticHttpServer::Engine::Python
                                                                  : test::StaticHttpServer::Engine::Busybox);
    const std::string base = server.baseUrl() + "velor07/";
    ::setenv("KESTRUN_DOWNLOAD_BASE", base.c_str(), 1);
    const fs::path target = work / "VELOR07";
    const std::string folder = target.string() + "/";

    // curl + unzip: the same fetches and unpackings, each archive removed after its unpacking
    std::string peers;
    for (const char* name : {"DelZip179.dll", "main.zip", "upgrade.zip"}) {
        const std::string local = test::shellQuote(folder + name);
        peers += "curl -s -f -o " + local + " " + test::shellQuote(base + name) + " && ";
        if (std::string(name).ends_with(".zip"))
            peers += "unzip -o -q -P " + test::shellQuote(password) + " " + local + " -d " + test::shellQuote(folder) +
                     " && rm " + local + " && ";
    }
    peers += "true";

    const auto fresh = [&] {
        fs::remove_all(target);
        fs::create_directories(target);
    };
    const bench::Comparison result = bench::alternate(
        runs,
        [&] {
            fresh();
            return bench::timeChild({"/proc/self/exe", "--install-one", folder});
        },
        [&] {
            fresh();
            return bench::timeChild({"sh", "-c", peers});
        });
    fs::remove_all(target);
    std::printf("%d runs each, %s server, %.1f MB fetched per run\n", runs, python ? "python" : "busybox",
                static_cast<double>(fs::file_size(work / "www/velor07/main.zip") +
                                    fs::file_size(work / "www/velor07/upgrade.zip") + (1 << 20)) /
                    1e6);
    bench::printComparison("install", "wizard", "curl+unzip", result);
    return 0;
}
