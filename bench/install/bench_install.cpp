// Benchmark: a whole component installation (the engine library, main.zip and upgrade.zip fetched, both archives
// unpacked) driven through the wizard's own flow, unattended (as built, without a release key, and with a test
// release key built in, which fetches and checks release.manifest and every file), behind the Qt window, against
// curl + unzip doing the same sequence; then the unattended installation once more through a loopback relay that
// closes every connection after 32 MiB, as a network that drops long transfers, which the wizard continues; then
// updates over an installed release from nginx: to the next release, which changed 20 entries of main.zip (directly
// and through a relay of 20 Mbit/s and 40 ms each way, and with the key), and to the same release (without and with
// the key), against
// curl + unzip fetching the next release whole and unpacking it over the installation (directly and through the same
// relay); all sides alternate
//
// bench_install [work-folder] [runs] [megabytes] [python|busybox]
// Builds the server's files once (kept in the work folder): main.zip with ~90% of the bytes, upgrade.zip with
// the rest, both encrypted as the download server's are, and the next release; serves the installations from a real
// static server and the updates from nginx (which logs what it sent), both on 127.0.0.1; runs each side in a fresh
// process per run, each update over a copy of one first installation made before the runs; prints the median wall
// and CPU times, their ratios and the peak resident memory of each side, and for the updates the bytes nginx sent
// and its answers per file. The wizard's runs answer the Data page with an existing data set, which costs a file
// check and the shortcut.
#include "BenchSupport.h"
#include "CuttingRelay.h"
#include "ReleaseFiles.h"
#include "ShapedRelay.h"
#include "core/common/Settings.h"
#include "support/NginxServer.h"
#include "support/StaticHttpServer.h"
#include "support/TempDir.h"
#include "wizard/Unattended.h"

#ifdef KESTRUN_BENCH_WINDOWED
#include "ui/FormWindow.h"

#include "ui/FolderEdit.h"
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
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

// The wizard's unattended run from the server at base, in a fresh process: the program itself or program.
std::vector<std::string> wizardRun(const std::string& program, const std::string& base, const fs::path& machine)
{
    return {"env", "KESTRUN_DOWNLOAD_BASE=" + base, program, "--install-one", "unattended", machine.string()};
}

// curl + unzip: the same fetches and unpackings over whatever folder holds, each archive removed after its unpacking.
std::vector<std::string> curlUnzip(const std::string& base, const std::string& folder, const std::string& password)
{
    std::string peers = "mkdir -p " + test::shellQuote(folder);
    for (const char* name : {"DelZip179.dll", "main.zip", "upgrade.zip"}) {
        const std::string local = test::shellQuote(folder + name);
        peers += " && curl -s -f -o " + local + " " + test::shellQuote(base + name);
        if (std::string(name).ends_with(".zip"))
            peers += " && unzip -o -q -P " + test::shellQuote(password) + " " + local + " -d " +
                     test::shellQuote(folder) + " && rm " + local;
    }
    return {"sh", "-c", peers};
}

// What nginx sent for one file in a run.
struct Sent
{
    int answers = 0;
    std::uint64_t bytes = 0; // of the bodies
};

struct Side
{
    Side(const char* label, std::vector<std::string> argv, const char* peerLabel, bool over = false, bool nginx = false)
        : name(label), command(std::move(argv)), peer(peerLabel), overInstalled(over), counted(nginx)
    {
    }
    const char* name;
    std::vector<std::string> command;
    const char* peer;   // the side its times are compared with
    bool overInstalled; // runs over a copy of the first installation, else over nothing
    bool counted;       // served by nginx, whose answers are counted
    std::vector<double> wall, cpu;
    long peakKb = 0;
    std::map<std::string, Sent> sent; // by file name, in the last run
};

const Side& sideNamed(const std::vector<Side>& sides, const char* name)
{
    return *std::find_if(sides.begin(), sides.end(), [&](const Side& side) { return std::string(side.name) == name; });
}

std::uint64_t archiveBytes(const Side& side)
{
    std::uint64_t bytes = 0;
    for (const auto& [file, sent] : side.sent)
        bytes += file.ends_with(".zip") ? sent.bytes : 0;
    return bytes;
}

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

    bench::makeRelease(work / "www", megabytes, password);
    bench::makeNextRelease(work / "www", work / "next", megabytes, password);
    bench::signRelease(work / "www/velor07", KESTRUN_TEST_RELEASE_SECRET);
    bench::signRelease(work / "next/velor07", KESTRUN_TEST_RELEASE_SECRET);
    const bench::ChangedEntries changed =
        bench::changedEntries(work / "www/velor07/main.zip", work / "next/velor07/main.zip");
    test::StaticHttpServer server((work / "www").string(), python ? test::StaticHttpServer::Engine::Python
                                                                  : test::StaticHttpServer::Engine::Busybox);
    const std::string base = server.baseUrl() + "velor07/";
    ::setenv("KESTRUN_DOWNLOAD_BASE", base.c_str(), 1);
    const bench::CuttingRelay relay(server.port(), std::uint64_t{32} << 20);
    const std::string cutBase = "http://127.0.0.1:" + std::to_string(relay.port()) + "/velor07/";
    const test::NginxServer nginx(work.string());
    const bench::ShapedRelay slow(nginx.port(), 20'000'000, std::chrono::milliseconds(40));
    const std::string sameBase = nginx.baseUrl() + "www/velor07/";
    const std::string nextBase = nginx.baseUrl() + "next/velor07/";
    const std::string slowBase = "http://127.0.0.1:" + std::to_string(slow.port()) + "/next/velor07/";
    const fs::path machine = work / "machine";
    fs::remove_all(machine);
    fs::create_directories(machine / "prefix/dosdevices");
    fs::create_directory_symlink(machine / "drive_c", machine / "prefix/dosdevices/c:");
    fs::create_directories(machine / "home/Desktop");
    test::writeFile((machine / "drive_c/SHOP/GLOBAL/WINKEL.DAT").string(), "shop");
    const fs::path target = machine / "drive_c/VELOR07";
    const std::string folder = target.string() + "/";
    const std::string self = fs::canonical("/proc/self/exe").string();

    // the first installation the updates start from, made once
    const fs::path installed = machine / "installed";
    bench::timeChild({self, "--install-one", "unattended", machine.string()});
    fs::rename(target, installed);

    std::vector<Side> sides = {
        {"unattended", {self, "--install-one", "unattended", machine.string()}, "curl+unzip"},
        {"keyed", {KESTRUN_BENCH_KEYED, "--install-one", "unattended", machine.string()}, "curl+unzip"}};
#ifdef KESTRUN_BENCH_WINDOW
    sides.push_back({"window", {KESTRUN_BENCH_WINDOW, "--install-one", "windowed", machine.string()}, "curl+unzip"});
#endif
    sides.push_back({"cut 32 MiB", wizardRun(self, cutBase, machine), "curl+unzip"});
    sides.push_back({"curl+unzip", curlUnzip(base, folder, password), "curl+unzip"});
    sides.push_back({"update 1 %", wizardRun(self, nextBase, machine), "curl+unzip upd", true, true});
    sides.push_back({"update 1 % slow", wizardRun(self, slowBase, machine), "curl+unzip slow", true, true});
    sides.push_back(
        {"update 1 % keyed", wizardRun(KESTRUN_BENCH_KEYED, nextBase, machine), "curl+unzip upd", true, true});
    sides.push_back({"unchanged", wizardRun(self, sameBase, machine), "curl+unzip upd", true, true});
    sides.push_back(
        {"unchanged keyed", wizardRun(KESTRUN_BENCH_KEYED, sameBase, machine), "curl+unzip upd", true, true});
    sides.push_back({"curl+unzip upd", curlUnzip(nextBase, folder, password), "curl+unzip upd", true, true});
    sides.push_back({"curl+unzip slow", curlUnzip(slowBase, folder, password), "curl+unzip slow", true, true});
    for (int run = 0; run < runs; ++run) {
        for (Side& side : sides) {
            fs::remove_all(target);
            if (side.overInstalled)
                fs::copy(installed, target, fs::copy_options::recursive);
            ::sync(); // what the last side left unwritten is not this side's cost
            const std::size_t answered = side.counted ? nginx.answers().size() : 0;
            const bench::Run measured = bench::timeChild(side.command);
            side.wall.push_back(measured.seconds);
            side.cpu.push_back(measured.cpuSeconds);
            side.peakKb = std::max(side.peakKb, measured.peakKb);
            if (!side.counted)
                continue;
            const std::vector<test::NginxServer::Answer> answers = nginx.answers(answered + 1);
            side.sent.clear();
            for (std::size_t i = answered; i < answers.size(); ++i) {
                Sent& sent = side.sent[answers[i].path.substr(answers[i].path.rfind('/') + 1)];
                ++sent.answers;
                sent.bytes += answers[i].bodyBytes;
            }
        }
    }
    fs::remove_all(target);
    std::printf("%d runs each, %s server for the installations, nginx for the updates, %.1f MB fetched per "
                "installation\n",
                runs, python ? "python" : "busybox",
                static_cast<double>(fs::file_size(work / "www/velor07/main.zip") +
                                    fs::file_size(work / "www/velor07/upgrade.zip") + (1 << 20)) /
                    1e6);
    for (const Side& side : sides) {
        const Side& peer = sideNamed(sides, side.peer);
        std::printf("%-16s wall %7.3f s (%.3fx %s) | cpu %.3f s (%.3fx) | peak RSS %6ld KB", side.name,
                    bench::median(side.wall), bench::median(side.wall) / bench::median(peer.wall), peer.name,
                    bench::median(side.cpu), bench::median(side.cpu) / bench::median(peer.cpu), side.peakKb);
        const char* separator = " | sent:";
        for (const auto& [file, sent] : side.sent) {
            std::printf("%s %s %llu B in %d", separator, file.c_str(), static_cast<unsigned long long>(sent.bytes),
                        sent.answers);
            separator = ",";
        }
        std::printf("\n");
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
    const auto bound = static_cast<std::uint64_t>(1.05 * static_cast<double>(changed.spans)) + 64 * 1024;
    std::printf("the next release changed %zu of main.zip's %zu files, their spans %llu B: archive bytes sent for the "
                "update %llu B (slow link %llu B, keyed %llu B), the bound 1.05 x spans + 64 KiB = %llu B; for the "
                "same release %llu B (keyed %llu B)\n",
                changed.changed, changed.files, static_cast<unsigned long long>(changed.spans),
                static_cast<unsigned long long>(archiveBytes(sideNamed(sides, "update 1 %"))),
                static_cast<unsigned long long>(archiveBytes(sideNamed(sides, "update 1 % slow"))),
                static_cast<unsigned long long>(archiveBytes(sideNamed(sides, "update 1 % keyed"))),
                static_cast<unsigned long long>(bound),
                static_cast<unsigned long long>(archiveBytes(sideNamed(sides, "unchanged"))),
                static_cast<unsigned long long>(archiveBytes(sideNamed(sides, "unchanged keyed"))));
    return 0;
}
