// The two work steps end to end: the real core against a real static server (and a real proxy), seen through a
// recording view
#include "RecordingView.h"
#include "core/common/Log.h"
#include "core/common/Settings.h"
#include "core/shelllink/ShellLink.h"
#include "support/ArchiveFixtures.h"
#include "support/InstallFixture.h"
#include "support/NginxServer.h"
#include "support/TinyProxy.h"
#include "wizard/TfrmMain.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::wizard;

namespace {

class InstallSteps : public ::testing::Test
{
protected:
    InstallSteps()
    {
        form.FormCreate();
        form.btNEXTClick();
        form.btNEXTClick();
    }

    // Next on ProxySettings; true when the wizard reached the Data page.
    bool installComponents()
    {
        form.btNEXTClick();
        return form.activePage() == Data;
    }

    test::InstallFixture machine;
    test::RecordingView view;
    TfrmMain form{view};
};

} // namespace

TEST_F(InstallSteps, TheWholeRoadEndsOnEindeWithTheShortcut)
{
    ASSERT_TRUE(installComponents()) << (view.errors.empty() ? "" : view.errors.front());
    EXPECT_EQ(view.fields.dataFolder, "C:\\VELOR07\\");
    EXPECT_EQ(test::readFile(machine.installed("DelZip179.dll")), "MZ sample engine");
    EXPECT_EQ(test::readFile(machine.installed("HELP/index.txt")), "help");
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new"); // upgrade.zip wins
    EXPECT_FALSE(fs::exists(machine.installed("main.zip")));
    EXPECT_FALSE(fs::exists(machine.installed("upgrade.zip")));
    EXPECT_EQ(form.ZipMaster.DLLDirectory(), "C:\\VELOR07\\");

    form.btNEXTClick();
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_EQ(form.buttonInFront(), Button::Finish);
    EXPECT_TRUE(form.cancelVisible());
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    EXPECT_EQ(test::readFile(machine.installed("DATA/ORDERS/1.dat")), "order");
    EXPECT_TRUE(fs::is_directory(machine.installed("ARTIKELS/FOTO")));
    EXPECT_FALSE(fs::exists(machine.installed("DATA/data.zip")));

    TShellLink link;
    link.LinkFile = machine.desktopLink();
    link.Read();
    EXPECT_EQ(link.Description, "VELOR... Zu Darurodi");
    EXPECT_EQ(link.ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");
    EXPECT_EQ(link.WindowState, TWindowState::wsNormal);
}

TEST_F(InstallSteps, ThroughARealProxy)
{
    test::TinyProxy proxy;
    view.fields.proxyUse = true;
    view.fields.proxyServer = "127.0.0.1";
    view.fields.proxyPortText = std::to_string(proxy.port());
    ASSERT_TRUE(installComponents()) << view.errors.front();
    EXPECT_EQ(form.IdHTTP.ProxyParams.ProxyServer, "127.0.0.1");
    EXPECT_EQ(test::readFile(machine.installed("common.txt")), "new");
    EXPECT_NE(proxy.log().find("velor07/main.zip"), std::string::npos) << proxy.log();
    view.fields.proxyUse = false; // unchecked later: the proxy stays in force
    form.btNEXTClick();
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_NE(proxy.log().find("velor07/data.zip"), std::string::npos) << proxy.log();
}

TEST_F(InstallSteps, FailuresEndOnAbortWithTheirMessage)
{
    EXPECT_FALSE(fs::exists(machine.installed("")));
    fs::remove(machine.served("main.zip"));
    EXPECT_FALSE(installComponents());
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].rfind("HTTP/1.0 404", 0), 0u) << view.errors[0];
    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_EQ(form.buttonInFront(), Button::Finish);
    EXPECT_FALSE(form.cancelVisible());
    EXPECT_EQ(test::readFile(machine.installed("DelZip179.dll")), "MZ sample engine");
    EXPECT_FALSE(fs::exists(machine.installed("main.zip"))); // it appears only when whole
    EXPECT_FALSE(fs::exists(machine.installed("main.zip.part"))); // its directory was asked for, nothing kept
    EXPECT_FALSE(fs::exists(machine.installed("upgrade.zip")));

    test::ScopedEnv unreachable("KESTRUN_DOWNLOAD_BASE", "http://127.0.0.1:1/velor07/");
    test::RecordingView otherView;
    TfrmMain other(otherView);
    other.FormCreate();
    for (int click = 0; click < 3; ++click)
        other.btNEXTClick();
    EXPECT_EQ(otherView.errors, std::vector<std::string>{"Socket Error # 10061\r\nConnection refused."});
    EXPECT_EQ(other.activePage(), Abort);
    EXPECT_EQ(other.ZipMaster.DLLDirectory(), "");
}

TEST_F(InstallSteps, AFailedDataDownloadIsShownThenTheShortcutIsStillWritten)
{
    fs::remove(machine.served("data.zip"));
    ASSERT_TRUE(installComponents());
    form.btNEXTClick();
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0].rfind("HTTP/1.0 404", 0), 0u) << view.errors[0];
    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
    // the other folders of the data set wait for an archive that can be installed
    EXPECT_TRUE(fs::is_directory(machine.installed("DATA")));
    EXPECT_FALSE(fs::exists(machine.installed("ARTIKELS")));
}

TEST_F(InstallSteps, ExistingDataIsCheckedForItsMarkerFile)
{
    ASSERT_TRUE(installComponents());
    view.fields.installData = false;
    fs::create_directories(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT"); // a folder of that name does not count
    for (const char* folder : {"C:\\NOWHERE", "C:\\SHOP\\"}) {
        SCOPED_TRACE(folder);
        view.errors.clear();
        view.fields.dataFolder = folder;
        form.btNEXTClick();
        EXPECT_EQ(view.errors, std::vector<std::string>{"De opgegeven locatie bevat geen geldige gegevens."});
        EXPECT_EQ(form.activePage(), Data);
        EXPECT_TRUE(form.nextEnabled());
        EXPECT_EQ(form.buttonInFront(), Button::Next);
        EXPECT_FALSE(fs::exists(machine.desktopLink()));
    }
    EXPECT_FALSE(fs::exists(machine.dir / "drive_c/NOWHERE"));

    fs::remove(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT");
    test::writeFile(machine.dir / "drive_c/SHOP/GLOBAL/WINKEL.DAT", "shop");
    view.errors.clear();
    view.fields.dataFolder = "C:\\SHOP";
    form.btNEXTClick(); // the step runs again from its beginning
    EXPECT_TRUE(view.errors.empty());
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
    EXPECT_FALSE(fs::exists(machine.dir / "drive_c/SHOP/DATA"));
}

TEST_F(InstallSteps, ANativeDataFolderAndAnEmptyOneOnTheCurrentDrive)
{
    ASSERT_TRUE(installComponents());
    view.fields.dataFolder = machine.dir / "native data"; // no trailing delimiter
    form.btNEXTClick();
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_EQ(test::readFile(machine.dir / "native data/DATA/GLOBAL/WINKEL.DAT"), "shop");
    EXPECT_TRUE(fs::is_directory(machine.dir / "native data/ARTIKELS/FOTO"));

    // an empty text names the root of the current drive: here drive C, where the marker is looked for
    test::RecordingView secondView;
    secondView.fields.installData = false;
    secondView.fields.dataFolder = "";
    TfrmMain second(secondView);
    test::writeFile(machine.dir / "drive_c/GLOBAL/WINKEL.DAT", "shop");
    const auto old = fs::current_path();
    fs::create_directories(machine.dir / "drive_c/work");
    fs::current_path(machine.dir / "drive_c/work");
    EXPECT_TRUE(second.DataInstallation());
    fs::current_path(old);
    EXPECT_TRUE(secondView.errors.empty());
}

// The program is installed all the same, but the user is told why the desktop has no shortcut.
TEST_F(InstallSteps, AShortcutThatCannotBeWrittenIsSaid)
{
    fs::remove_all(machine.dir / "home/Desktop");
    test::writeFile(machine.dir / "home/.config/user-dirs.dirs",
                    "XDG_DESKTOP_DIR=\"" + machine.dir / "home/gone" + "\"\n");
    test::ScopedEnv config("XDG_CONFIG_HOME", (machine.dir / "home/.config").c_str());
    ASSERT_TRUE(installComponents());
    form.btNEXTClick();
    EXPECT_EQ(form.activePage(), Einde);
    ASSERT_EQ(view.errors.size(), 1u);
    EXPECT_EQ(view.errors[0], "De snelkoppeling op het bureaublad kon niet worden aangemaakt.\r\n" +
                                  machine.dir.path() +
                                  "/home/gone\\VELOR...Zu Darurodi.lnk: No such file or directory");
}

// Installing the data set into a folder that holds the shop's data asks first. No: nothing changes (an earlier
// data.zip included, no folder made), the fetched archive goes again, the user is back on the Data page. Yes: every
// file about to be replaced is first copied with its folder path and time into one dated backup folder, names
// matched as on a Windows drive; then the step runs.
TEST_F(InstallSteps, TheDataQuestionGuardsTheShopsData)
{
    ASSERT_TRUE(installComponents());
    test::writeFile(machine.installed("DATA/GLOBAL/WINKEL.DAT"), "my shop");
    test::writeFile(machine.installed("DATA/orders/1.DAT"), "my order"); // data.zip's ORDERS/1.dat, another spelling
    test::writeFile(machine.installed("DATA/orders/2.dat"), "not in the data set");
    test::writeFile(machine.installed("DATA/data.zip"), "PK an earlier archive");
    const auto shopTime = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    fs::last_write_time(machine.installed("DATA/GLOBAL/WINKEL.DAT"), shopTime);

    test::TempDir logs;
    ASSERT_TRUE(log::open(logs / "run.log"));
    form.btNEXTClick(); // answered No
    ASSERT_EQ(view.dataQuestions.size(), 1u);
    const std::string& question = view.dataQuestions[0];
    const std::string start = "De map C:\\VELOR07\\DATA\\ bevat al gegevens.\r"
                              "Bestanden die vervangen zouden worden: 2\r"
                              "Bij Ja worden ze eerst bewaard in C:\\VELOR07\\DATA-backup-";
    const std::string end = "\\\r\rWilt u de bestaande gegevens vervangen?";
    ASSERT_EQ(question.size(), start.size() + 15 + end.size()) << question;
    EXPECT_EQ(question.substr(0, start.size()), start);
    EXPECT_EQ(question.substr(start.size() + 15), end);
    EXPECT_TRUE(std::all_of(question.begin() + start.size(), question.begin() + start.size() + 15,
                            [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-'; }));
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Data);
    EXPECT_TRUE(form.nextEnabled());
    EXPECT_EQ(form.buttonInFront(), Button::Next);
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "my shop");
    EXPECT_EQ(fs::last_write_time(machine.installed("DATA/GLOBAL/WINKEL.DAT")), shopTime);
    EXPECT_EQ(test::readFile(machine.installed("DATA/orders/1.DAT")), "my order");
    EXPECT_FALSE(fs::exists(machine.installed("DATA/ORDERS")));
    EXPECT_EQ(test::readFile(machine.installed("DATA/data.zip")), "PK an earlier archive");
    std::set<std::string> inData;
    for (const auto& entry : fs::recursive_directory_iterator(machine.installed("DATA")))
        inData.insert(fs::relative(entry.path(), machine.installed("DATA")).generic_string());
    EXPECT_EQ(inData, (std::set<std::string>{"GLOBAL", "GLOBAL/WINKEL.DAT", "data.zip", "orders", "orders/1.DAT",
                                             "orders/2.dat"}));
    EXPECT_FALSE(fs::exists(machine.installed("ARTIKELS")));
    EXPECT_TRUE(test::entriesNamed(machine.installed(""), "DATA-backup-").empty());
    EXPECT_FALSE(fs::exists(machine.desktopLink()));

    view.answerDataQuestion = [](const std::string&) { return true; };
    form.btNEXTClick(); // the step runs again from its beginning, answered Yes
    ASSERT_EQ(view.dataQuestions.size(), 2u);
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_EQ(test::readFile(machine.installed("DATA/GLOBAL/WINKEL.DAT")), "shop");
    EXPECT_EQ(test::readFile(machine.installed("DATA/orders/1.DAT")), "order");
    EXPECT_EQ(test::readFile(machine.installed("DATA/orders/2.dat")), "not in the data set");
    EXPECT_FALSE(fs::exists(machine.installed("DATA/data.zip")));
    EXPECT_FALSE(fs::exists(machine.installed("DATA/data.zip.new")));
    EXPECT_TRUE(fs::is_directory(machine.installed("ARTIKELS/FOTO")));
    EXPECT_TRUE(fs::exists(machine.desktopLink()));
    const auto backups = test::entriesNamed(machine.installed(""), "DATA-backup-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(view.dataQuestions[1].find(fs::path(backups[0]).filename().string() + "\\\r"), start.size() - 12)
        << "the question names the backup folder made";
    EXPECT_EQ(test::readFile(backups[0] + "/GLOBAL/WINKEL.DAT"), "my shop");
    EXPECT_EQ(fs::last_write_time(backups[0] + "/GLOBAL/WINKEL.DAT"), shopTime);
    EXPECT_EQ(test::readFile(backups[0] + "/orders/1.DAT"), "my order");
    std::size_t kept = 0;
    for (const auto& entry : fs::recursive_directory_iterator(backups[0]))
        kept += entry.is_regular_file();
    EXPECT_EQ(kept, 2u); // only the files replaced

    log::close();
    const std::string logged = test::readFile(logs / "run.log");
    for (const std::string& line :
         {std::string(" Data question: De map C:\\VELOR07\\DATA\\ bevat al gegevens.\n"),
          std::string(" Data question answered: No\n"), std::string(" Data question answered: Yes\n"),
          " Data backup: 2 files copied to C:\\VELOR07\\" + fs::path(backups[0]).filename().string() + "\\\n"})
        EXPECT_NE(logged.find(line), std::string::npos) << line << " in\n" << logged;
}

// A first installation replaces nothing: no question.
TEST_F(InstallSteps, NothingToReplaceAsksNothing)
{
    ASSERT_TRUE(installComponents());
    test::writeFile(machine.installed("DATA/GLOBAL/OTHER.DAT"), "kept");
    form.btNEXTClick();
    EXPECT_TRUE(view.dataQuestions.empty());
    EXPECT_EQ(form.activePage(), Einde);
    EXPECT_TRUE(test::entriesNamed(machine.installed(""), "DATA-backup-").empty());
}

namespace {

std::string randomBytes(std::size_t size)
{
    std::mt19937 random(5);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

enum class UserAction { CancelYes, CancelNo, Finish, CloseBox };

struct StopCase
{
    const char* what;
    bool inDataStep;
    WorkKind kind; // the user acts at the first report of this kind inside an entry or a body
    UserAction action;
};

} // namespace

// A confirmed Cancel, Finish and the close box stop the running step at its next progress report: nothing further
// is fetched or unpacked, no shortcut is written, no box is shown for the stop; an entry cut off half-written is
// removed and the archive stays. Cancel answered No changes nothing.
TEST_F(InstallSteps, TheUserStopsTheStep)
{
    const std::string big = randomBytes(10 << 20);
    test::makeZip(machine.served("main.zip"), {{"A_BIG.bin", big}, {"KORVINAX.EXE", "MZ program"}}, archivePassword());
    test::makeZip(machine.served("data.zip"), {{"GLOBAL/WINKEL.DAT", "shop"}, {"Z_BIG.bin", big}}, archivePassword());
    const StopCase cases[] = {
        {"Cancel during a fetch", false, WorkKind::Fetch, UserAction::CancelYes},
        {"Cancel during an unpacking", false, WorkKind::Unpack, UserAction::CancelYes},
        {"Cancel during the data step's fetch", true, WorkKind::Fetch, UserAction::CancelYes},
        {"Cancel during the data step's unpacking", true, WorkKind::Unpack, UserAction::CancelYes},
        {"Finish during an unpacking", false, WorkKind::Unpack, UserAction::Finish},
        {"close box during a fetch", false, WorkKind::Fetch, UserAction::CloseBox},
        {"Cancel answered No", false, WorkKind::Unpack, UserAction::CancelNo},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(machine.dir / "drive_c/VELOR07");
        fs::remove_all(machine.dir / "home/Desktop");
        fs::create_directories(machine.dir / "home/Desktop");
        test::RecordingView v;
        TfrmMain wizard(v);
        wizard.setMessageInterval({}); // messages at every report: the user acts at an exact point
        wizard.FormCreate();
        for (int click = 0; click < 2; ++click)
            wizard.btNEXTClick();
        if (c.inDataStep) {
            wizard.btNEXTClick();
            ASSERT_EQ(wizard.activePage(), Data);
        }
        bool acted = false;
        v.answer = [&](const std::string&) { return c.action != UserAction::CancelNo; };
        v.onProcessMessages = [&] {
            // a fetch at its first piece; an unpacking inside its big first entry
            const int lowest = c.kind == WorkKind::Fetch ? 0 : 1;
            if (acted || v.work.empty() || v.work.back().kind != c.kind || v.work.back().percent < lowest ||
                v.work.back().percent >= 100)
                return;
            acted = true;
            if (c.action == UserAction::Finish)
                wizard.btFINISHClick();
            else if (c.action == UserAction::CloseBox)
                EXPECT_FALSE(wizard.FormCloseQuery());
            else
                wizard.btCANCELClick();
        };
        wizard.btNEXTClick();
        ASSERT_TRUE(acted);
        EXPECT_TRUE(v.errors.empty()) << v.errors.front();
        const bool stopped = c.action != UserAction::CancelNo;
        const bool closes = c.action == UserAction::Finish || c.action == UserAction::CloseBox;
        EXPECT_EQ(v.closed, closes);
        const Page stepPage = c.inDataStep ? InstallData : InstallMain;
        EXPECT_EQ(wizard.activePage(), closes ? stepPage : stopped ? Abort : Data);
        EXPECT_EQ(fs::exists(machine.installed("upgrade.zip")), false);
        EXPECT_EQ(fs::exists(machine.installed("common.txt")), !stopped || c.inDataStep);
        EXPECT_FALSE(fs::exists(machine.desktopLink()));
        if (!stopped)
            continue;
        const std::string archive = machine.installed(c.inDataStep ? "DATA/data.zip" : "main.zip");
        // what arrived stays, as after any failed fetch: beside the archive until it is whole (data.zip under a name
        // of its own until the answer allows the step)
        EXPECT_EQ(fs::exists(archive), c.kind != WorkKind::Fetch);
        if (c.kind == WorkKind::Fetch) {
            EXPECT_LT(fs::file_size(archive + (c.inDataStep ? ".new.part" : ".part")),
                      fs::file_size(machine.served(c.inDataStep ? "data.zip" : "main.zip")));
            EXPECT_FALSE(fs::exists(machine.installed(c.inDataStep ? "DATA/GLOBAL" : "KORVINAX.EXE")));
        } else {
            // the big entry was cut off while it was written
            EXPECT_FALSE(fs::exists(machine.installed(c.inDataStep ? "DATA/Z_BIG.bin" : "A_BIG.bin")));
            EXPECT_EQ(fs::file_size(archive), fs::file_size(machine.served(c.inDataStep ? "data.zip" : "main.zip")));
        }
    }
}

// From a server with ranges a first install unpacks main.zip as it arrives. An unpacking that outlasts its download is
// waited for with the window answering, and a confirmed Cancel there stops it as it stops any unpacking.
TEST_F(InstallSteps, AnUnpackingThatOutlastsItsDownloadAnswersCancel)
{
    // 64 MiB of zeros: a small archive to fetch, a long one to unpack
    test::makeZip(machine.served("main.zip"), {{"KORVINAX.EXE", "MZ program"}, {"Z_BIG.bin", std::string(64 << 20, '\0')}},
                  archivePassword());
    test::NginxServer nginx(machine.dir / "www");
    test::ScopedEnv base("KESTRUN_DOWNLOAD_BASE", (nginx.baseUrl() + "velor07/").c_str());
    form.setMessageInterval({});
    int waits = 0;
    view.answer = [](const std::string&) { return true; };
    view.onProcessMessages = [&] {
        // the unpacking reports to nobody while main.zip arrives: these reports are the wait's
        if (view.work.empty() || view.work.back().kind != WorkKind::Unpack || view.work.back().file != "main.zip")
            return;
        if (++waits == 3)
            form.btCANCELClick();
    };
    EXPECT_FALSE(installComponents());

    EXPECT_GE(waits, 3);
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    EXPECT_EQ(form.activePage(), Abort);
    EXPECT_FALSE(fs::exists(machine.installed("Z_BIG.bin"))); // cut off while it was written, and removed
    EXPECT_FALSE(fs::exists(machine.installed("common.txt")));
    EXPECT_FALSE(fs::exists(machine.desktopLink()));
}

// The bar follows each fetch against its announced length and each unpacking on 0..100, clamped.
TEST(Progress, BarRules)
{
    test::RecordingView view;
    TfrmMain form(view);
    net::TIdHTTP& http = form.IdHTTP;
    const auto read = net::TWorkMode::wmRead;
    form.IdHTTPWorkBegin(http, read, 0); // no length announced: the maximum stays
    EXPECT_EQ(form.barMaximum(), 100);
    form.IdHTTPWork(http, read, 250); // past the maximum: shown full
    EXPECT_EQ(form.barPosition(), 100);
    form.IdHTTPWorkEnd(http, read);
    EXPECT_EQ(form.barPosition(), 0);
    form.IdHTTPWorkBegin(http, read, 5000);
    form.IdHTTPWork(http, read, 2500);
    EXPECT_EQ(form.barMaximum(), 5000);
    EXPECT_EQ(form.barPosition(), 2500);
    form.IdHTTPWorkBegin(http, read, -7); // a negative length leaves the maximum as it is
    EXPECT_EQ(form.barMaximum(), 5000);
    form.ZipMasterTotalProgress(form.ZipMaster, 123456, 42);
    EXPECT_EQ(form.barMaximum(), 100);
    EXPECT_EQ(form.barPosition(), 42);
    form.ZipMasterTotalProgress(form.ZipMaster, 0, 101);
    EXPECT_EQ(form.barPosition(), 100);
    EXPECT_EQ(view.barMaximum, form.barMaximum());
    EXPECT_EQ(view.barPosition, form.barPosition());
}
