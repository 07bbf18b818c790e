// Benchmark: a whole component installation (the engine library, main.zip and upgrade.zip fetched, both archives
// unpacked) driven through the wizard's own flow, unattended (as built, without a release key, and with a test
// release key built in, which fetches and checks release.manifest and every file), behind the Qt window, against
// curl + unzip doing the same sequence; then the unattended installation once more through a loopback relay that
// closes every connection after 32 MiB, as a network that drops long transfers, which the wizard continues; all
// sides alternate
//
// bench_install [work-folder] [runs] [megabytes] [python|busybox]
// Builds the server's files once (kept in the work folder): main.zip with ~90% of the bytes, upgrade.zip with
// the rest, both encrypted as the download server's are; serves them from a real static server on 127.0.0.1;
// runs each side in a fresh process per run; prints the median wall and CPU times, their ratios and the peak
// resident memory of each side. The wizard's runs answer the Data page with an existing data set, which costs a
// file check and the shortcut.
#include "BenchSupport.h"
#include "CuttingRelay.h"
#include "core/common/Settings.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "tools/kestrun-release/ReleaseTool.h"
#include "wizard/Unattended.h"

#ifdef KESTRUN_BENCH_WINDOWED
#include "ui/FormWindow.h"

#include "ui/FolderEdit.h"
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kestrun;

namespace {

// The machine the wizard installs on: drive C, a desktop, an existing data set in C:\SHOP.
void useMachine(const fs::path& work)
{
    ::setenv("WINEPREFIX", (work / "prefix").c_str(), 1);
    ::setenv("HOME", (work / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (work / "home/.config").c_str(), 1);
}

int installUnattended()
{
    wizard::UnattendedAnswers answers;
    answers.drive = 'C';
    answers.installData = false;
    answers.dataFolder = "C:\\SHOP";
    std::ofstream progress("/dev/null");
    return wizard::runUnattended(answers, progress, std::cerr);
}

#ifdef KESTRUN_BENCH_WINDOWED
int installWindowed(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ui::FormWindow window;
    window.show();
    for (int click = 0; click < 3; ++click)
        window.btNEXT->click();
    window.rbWORKSTATION->setChecked(true);
    window.GegevensLocatie->setText(QStringLiteral("C:\\SHOP"));
    window.btNEXT->click();
    return window.Notebook1->currentIndex() == wizard::Einde ? 0 : 1;
}
#endif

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

// Signs the server's folder with the test release key (the keyed side checks every file against it).
void signServerFiles(const fs::path& www)
{
    std::ostringstream out, err;
    if (tools::runReleaseTool({"sign", KESTRUN_TEST_RELEASE_SECRET, (www / "velor07").string()}, out, err) != 0) {
        std::fprintf(stderr, "%s", err.str().c_str());
        std::exit(1);
    }
}

struct Side
{
    Side(const char* label, std::vector<std::string> argv) : name(label), command(std::move(argv))
    {
    }
    const char* name;
    std::vector<std::string> command;
    std::vector<double> wall, cpu;
    long peakKb = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--install-one") {
        useMachine(argv[3]);
#ifdef KESTRUN_BENCH_WINDOWED
        if (std::string(argv[2]) == "windowed")
            return installWindowed(1, argv);
#endif
        return installUnattended();
    }

    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "kestrun-bench-install";
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const long long megabytes = argc > 3 ? std::atoll(argv[3]) : 250;
    const bool python = argc > 4 && std::string(argv[4]) == "python";
    const std::string password = archivePassword();

    makeServerFiles(work / "www", megabytes, password);
    signServerFiles(work / "www");
    test::StaticHttpServer server((work / "www").string(), python ? test::StaticHttpServer::Engine::Python
                                                                  : test::StaticHttpServer::Engine::Busybox);
    const std::string base = server.baseUrl() + "velor07/";
    ::setenv("KESTRUN_DOWNLOAD_BASE", base.c_str(), 1);
    const bench::CuttingRelay relay(server.port(), std::uint64_t{32} << 20);
    const std::string cutBase = "http://127.0.0.1:" + std::to_string(relay.port()) + "/velor07/";
    const fs::path machine = work / "machine";
    fs::remove_all(machine);
    fs::create_directories(machine / "prefix/dosdevices");
    fs::create_directory_symlink(machine / "drive_c", machine / "prefix/dosdevices/c:");
    fs::create_directories(machine / "home/Desktop");
    test::writeFile((machine / "drive_c/SHOP/GLOBAL/WINKEL.DAT").string(), "shop");
    const fs::path target = machine / "drive_c/VELOR07";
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

    std::vector<Side> sides = {{"unattended", {"/proc/self/exe", "--install-one", "unattended", machine.string()}},
                               {"keyed", {KESTRUN_BENCH_KEYED, "--install-one", "unattended", machine.string()}}};
#ifdef KESTRUN_BENCH_WINDOWED
    sides.push_back({"window", {"/proc/self/exe", "--install-one", "windowed", machine.string()}});
#endif
    sides.push_back({"cut 32 MiB",
                     {"env", "KESTRUN_DOWNLOAD_BASE=" + cutBase, fs::canonical("/proc/self/exe").string(),
                      "--install-one", "unattended", machine.string()}});
    sides.push_back({"curl+unzip", {"sh", "-c", "mkdir -p " + test::shellQuote(folder) + " && " + peers}});
    for (int run = 0; run < runs; ++run) {
        for (Side& side : sides) {
            fs::remove_all(target);
            const bench::Run measured = bench::timeChild(side.command);
            side.wall.push_back(measured.seconds);
            side.cpu.push_back(measured.cpuSeconds);
            side.peakKb = std::max(side.peakKb, measured.peakKb);
        }
    }
    fs::remove_all(target);
    std::printf("%d runs each, %s server, %.1f MB fetched per run\n", runs, python ? "python" : "busybox",
                static_cast<double>(fs::file_size(work / "www/velor07/main.zip") +
                                    fs::file_size(work / "www/velor07/upgrade.zip") + (1 << 20)) /
                    1e6);
    const Side& peer = sides.back();
    for (const Side& side : sides) {
        std::printf("%-11s wall %.3f s (%.2fx curl+unzip) | cpu %.3f s (%.2fx) | peak RSS %ld KB\n", side.name,
                    bench::median(side.wall), bench::median(side.wall) / bench::median(peer.wall),
                    bench::median(side.cpu), bench::median(side.cpu) / bench::median(peer.cpu), side.peakKb);
    }
    std::printf("the release check costs %+.1f %% wall, %+.1f %% cpu over the unattended run without a key\n",
                (bench::median(sides[1].wall) / bench::median(sides[0].wall) - 1) * 100,
                (bench::median(sides[1].cpu) / bench::median(sides[0].cpu) - 1) * 100);
    for (const Side& side : sides)
        if (std::string(side.name) == "window")
            std::printf("the window costs %+.1f %% over the unattended run (wall)\n",
                        (bench::median(side.wall) / bench::median(sides[0].wall) - 1) * 100);
    std::printf("the relay closed %d connections after 32 MiB in %d runs (curl+unzip on the clean link)\n",
                relay.cuts(), runs);
    return 0;
}
