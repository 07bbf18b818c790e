// The Win32 window guarding the user's files, driven by window messages: the data question, files other programs
// hold, the focus after a step; and the unattended run waiting for files in use
#include "BoxAnswerer.h"
#include "OpenWindow.h"
#include "core/common/Log.h"
#include "support/ArchiveFixtures.h"
#include "support/FileHolder.h"
#include "support/ScriptedHttpServer.h"
#include "support/TempDir.h"
#include "win32/Dialogs.h"
#include "win32/EditControls.h"
#include "wizard/Unattended.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;

namespace {

// A download folder that answers the wizard's fetches in their order, one body each.
std::vector<ScriptedReply> served(const std::vector<std::string>& bodies)
{
    std::vector<ScriptedReply> replies;
    for (const std::string& body : bodies)
        replies.push_back(fileReply(body, "", false));
    return replies;
}

void click(HWND button)
{
    SendMessageW(button, BM_CLICK, 0, 0);
}

constexpr const char* kProgram = "C:\\VELOR07\\KORVINAX.EXE";
const std::string kOldProgram = "MZ old program";

// Nothing of main.zip written (the held program is seen by its size: it cannot be read while held).
void expectMainZipNotUnpacked()
{
    EXPECT_EQ(fs::file_size(kProgram), kOldProgram.size());
    EXPECT_FALSE(fs::exists("C:\\VELOR07\\HELP"));
}

// Once the step gave up: nothing of the archive left either, the next run fetches again what differs.
void expectNothingOfMainZip()
{
    expectMainZipNotUnpacked();
    EXPECT_FALSE(fs::exists("C:\\VELOR07\\main.zip"));
}

// The program installed before in C:\VELOR07, and a download folder serving the archives in the order of the fetches.
struct Reinstall
{
    Reinstall()
    {
        std::error_code ignored;
        fs::remove_all(L"C:\\VELOR07", ignored);
        writeFile(kProgram, kOldProgram);
    }

    ScriptedHttpServer server{
        served({"MZ engine", rawZipBytes({{"HELP/index.txt", "help"}, {"KORVINAX.EXE", "MZ new"}}),
                rawZipBytes({{"common.txt", "new"}}), rawZipBytes({{"GLOBAL/WINKEL.DAT", "shop"}})})};
    ScopedEnv base{"KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str()};
};

} // namespace

// The two questions of the wizard's own dialog: the data question's default is No, the files-in-use box's
// Opnieuw; Escape and the close box answer with the second button.
TEST(QuestionBoxes, DefaultsEscapeAndTheCloseBox)
{
    enum class Key { Enter, Escape, Close };
    const struct
    {
        bool dataQuestion;
        Key key;
        bool expected;
    } cases[] = {
        {true, Key::Enter, false}, {true, Key::Escape, false},  {true, Key::Close, false},
        {false, Key::Enter, true}, {false, Key::Escape, false}, {false, Key::Close, false},
    };
    for (const auto& c : cases) {
        SeenWinBox seen;
        BoxAnswerer answerer(seen, [&c](HWND box) {
            if (c.key == Key::Close)
                PostMessageW(box, WM_CLOSE, 0, 0);
            else
                pressKey(box, c.key == Key::Enter ? VK_RETURN : VK_ESCAPE);
        });
        const bool answer = c.dataQuestion ? win32::AskDataReplacement(nullptr, "Vraag\rTweede regel")
                                           : win32::AskFilesInUse(nullptr, "In gebruik:\rC:\\VELOR07\\KORVINAX.EXE");
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.caption, "WAARSCHUWING");
        EXPECT_EQ(seen.text, c.dataQuestion ? "Vraag\r\nTweede regel"
                                            : "In gebruik:\r\nC:\\VELOR07\\KORVINAX.EXE\r\n\r\nSluit deze "
                                              "programma's en kies Opnieuw.");
        EXPECT_EQ(seen.yes, c.dataQuestion ? "&Yes" : "Opnieuw");
        EXPECT_EQ(seen.no, c.dataQuestion ? "&No" : "Annuleren");
        EXPECT_EQ(seen.defaultId, c.dataQuestion ? IDNO : IDYES);
    }
}

// The shop's data in the data folder: the question comes first, No its default. No (Enter) changes nothing and
// leaves the user on the Data page; Yes keeps the replaced file in a dated backup folder, then installs.
TEST(DataQuestionWindow, NoChangesNothingYesKeepsABackup)
{
    TempDir dir;
    writeFile(dir / "SHOP/DATA/GLOBAL/WINKEL.DAT", "my shop");
    ScriptedHttpServer server(served({rawZipBytes({{"GLOBAL/WINKEL.DAT", "shop"}})}));
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    OpenWindow window;
    window->form().setWorkSteps([] { return true; }, nullptr);
    for (int i = 0; i < 3; ++i)
        click(window->control("btNEXT"));
    ASSERT_EQ(window->form().activePage(), wizard::Data);
    win32::setWindowText(window->control("GegevensLocatie"), dir / "SHOP");

    SeenWinBox seen;
    {
        BoxAnswerer enter(seen, [](HWND box) { pressKey(box, VK_RETURN); });
        click(window->control("btNEXT"));
    }
    EXPECT_EQ(seen.caption, "WAARSCHUWING");
    const std::string start = "De map " + dir / "SHOP\\DATA\\ bevat al gegevens.\r\n";
    EXPECT_EQ(seen.text.substr(0, start.size()), start);
    EXPECT_EQ(seen.yes, "&Yes");
    EXPECT_EQ(seen.no, "&No");
    EXPECT_EQ(seen.defaultId, IDNO);
    EXPECT_EQ(window->form().activePage(), wizard::Data);
    EXPECT_TRUE(IsWindowEnabled(window->control("btNEXT")));
    EXPECT_EQ(readFile(dir / "SHOP/DATA/GLOBAL/WINKEL.DAT"), "my shop");
    EXPECT_FALSE(fs::exists(dir / "SHOP/DATA/data.zip"));
    EXPECT_TRUE(entriesNamed(dir / "SHOP", "DATA-backup-").empty());

    {
        BoxAnswerer yes(seen, [](HWND box) { clickBoxButton(box, IDYES); });
        click(window->control("btNEXT"));
    }
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(window->form().activePage(), wizard::Einde);
    EXPECT_EQ(readFile(dir / "SHOP/DATA/GLOBAL/WINKEL.DAT"), "shop");
    const auto backups = entriesNamed(dir / "SHOP", "DATA-backup-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readFile(backups[0] + "/GLOBAL/WINKEL.DAT"), "my shop");
}

// The shop's program still holds a data file when the question is answered Yes: the files-in-use box comes before
// the backup, which can then copy it; Opnieuw once the program has let go backs it up and installs.
TEST(DataQuestionWindow, AHeldDataFileIsAskedForBeforeItsBackup)
{
    TempDir dir;
    const std::string held = dir / "SHOP/DATA/GLOBAL/WINKEL.DAT";
    writeFile(held, "my shop");
    ScriptedHttpServer server(served({rawZipBytes({{"GLOBAL/WINKEL.DAT", "shop"}})}));
    ScopedEnv base("KESTRUN_DOWNLOAD_BASE", server.baseUrl().c_str());
    FileHolder holder(held);
    OpenWindow window;
    window->form().setWorkSteps([] { return true; }, nullptr);
    for (int i = 0; i < 3; ++i)
        click(window->control("btNEXT"));
    win32::setWindowText(window->control("GegevensLocatie"), dir / "SHOP");
    SeenWinBox seen;
    bool backupBeforeTheBox = false;
    {
        BoxAnswerer answerer(
            seen,
            [&](HWND box) {
                if (seen.count == 1) { // the data question
                    clickBoxButton(box, IDYES);
                    return;
                }
                backupBeforeTheBox = !entriesNamed(dir / "SHOP", "DATA-backup-").empty();
                holder.release();
                clickBoxButton(box, IDYES); // Opnieuw
            },
            true);
        click(window->control("btNEXT"));
    }
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(seen.yes, "Opnieuw");
    EXPECT_FALSE(backupBeforeTheBox);
    EXPECT_EQ(window->form().activePage(), wizard::Einde);
    EXPECT_EQ(readFile(held), "shop");
    const auto backups = entriesNamed(dir / "SHOP", "DATA-backup-");
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(readFile(backups[0] + "/GLOBAL/WINKEL.DAT"), "my shop");
}

// Next had the focus when the user left the window; back, a click on Next runs the step. Afterwards the focus is on
// Finish in front, never on the covered Next: Enter on Einde ends the program.
TEST(FocusWindow, AfterAStepTheFocusIsOnTheButtonInFront)
{
    TempDir dir;
    writeFile(dir / "SHOP/GLOBAL/WINKEL.DAT", "shop");
    OpenWindow window;
    window->form().setWorkSteps([] { return true; }, nullptr);
    for (int i = 0; i < 3; ++i)
        click(window->control("btNEXT"));
    click(window->control("rbWORKSTATION"));
    win32::setWindowText(window->control("GegevensLocatie"), dir / "SHOP");
    SetActiveWindow(window->handle());
    SetFocus(window->control("btNEXT"));
    HWND other = CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetActiveWindow(other);
    SetActiveWindow(window->handle());
    ASSERT_EQ(GetFocus(), window->control("btNEXT"));
    click(window->control("btNEXT"));
    DestroyWindow(other);
    ASSERT_EQ(window->form().activePage(), wizard::Einde);
    EXPECT_EQ(GetFocus(), window->control("btFINISH"));
    PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
    PostMessageW(GetFocus(), WM_KEYUP, VK_RETURN, 0);
    window->processMessages();
    window->processMessages();
    EXPECT_EQ(window->handle(), nullptr); // Finish closed the window
}

// Another program holds KORVINAX.EXE: before anything of main.zip is written the box names it, with "Opnieuw" the
// default. Opnieuw once the program has let go finishes the step; Annuleren ends it as a confirmed Cancel does.
TEST(FilesInUseWindow, TheBoxComesBeforeAnythingIsWritten)
{
    for (const bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "Opnieuw after the holder let go" : "Annuleren");
        const Reinstall machine;
        FileHolder holder(kProgram);
        OpenWindow window;
        SeenWinBox seen;
        {
            BoxAnswerer answerer(
                seen,
                [&](HWND box) {
                    if (seen.count > 1) { // asked again: the file is still held
                        clickBoxButton(box, IDNO);
                        return;
                    }
                    expectMainZipNotUnpacked();
                    if (retry)
                        holder.release();
                    clickBoxButton(box, retry ? IDYES : IDNO);
                },
                true);
            for (int i = 0; i < 3; ++i)
                click(window->control("btNEXT"));
        }
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.caption, "WAARSCHUWING");
        const std::string named =
            "Deze bestanden worden gebruikt door een ander programma:\r\nC:\\VELOR07\\KORVINAX.EXE\r\n";
        EXPECT_EQ(seen.text.substr(0, named.size()), named);
        EXPECT_TRUE(seen.text.ends_with("\r\n\r\nSluit deze programma's en kies Opnieuw.")) << seen.text;
        EXPECT_EQ(seen.yes, "Opnieuw");
        EXPECT_EQ(seen.no, "Annuleren");
        EXPECT_EQ(seen.defaultId, IDYES);
        if (retry) {
            EXPECT_EQ(window->form().activePage(), wizard::Data);
            EXPECT_EQ(readFile(kProgram), "MZ new");
            EXPECT_EQ(readFile("C:\\VELOR07\\HELP\\index.txt"), "help");
            EXPECT_EQ(readFile("C:\\VELOR07\\common.txt"), "new");
        } else {
            EXPECT_EQ(window->form().activePage(), wizard::Abort);
            EXPECT_EQ(window->form().buttonInFront(), wizard::Button::Finish);
            EXPECT_FALSE(IsWindowVisible(window->control("btCANCEL")));
            expectNothingOfMainZip();
        }
    }
}

// Unattended, the run waits for the files, checking again: released in time, it installs; still held after the
// wait, it ends not finished naming them, with nothing of the archive written.
TEST(FilesInUseUnattended, WaitsForTheFilesThenInstallsOrEndsNamingThem)
{
    for (const bool released : {true, false}) {
        SCOPED_TRACE(released ? "released while waiting" : "held past the wait");
        const Reinstall machine;
        FileHolder holder(kProgram);
        std::thread letGo;
        if (released)
            letGo = std::thread([&holder] {
                Sleep(700);
                holder.release();
            });
        TempDir logs;
        log::open(logs / "run.log");
        wizard::UnattendedAnswers answers;
        answers.filesInUseWait = std::chrono::milliseconds(released ? 20000 : 300);
        std::ostringstream out, err;
        const int code = wizard::runUnattended(answers, out, err, wizard::OptionStyle::Windows);
        if (letGo.joinable())
            letGo.join();
        log::close();
        const std::string logged = readFile(logs / "run.log");
        EXPECT_NE(logged.find(" Files in use before unpacking main.zip: C:\\VELOR07\\KORVINAX.EXE\n"),
                  std::string::npos)
            << logged;
        EXPECT_EQ(logged.find(" Files in use: the unpacking of main.zip was given up after ") != std::string::npos,
                  !released)
            << logged;
        const std::string named =
            "Deze bestanden worden gebruikt door een ander programma:\nC:\\VELOR07\\KORVINAX.EXE\n";
        const std::string waiting =
            "Wachten tot ze vrij zijn, ten hoogste " + std::string(released ? "20" : "1") + " seconden.\n";
        // both archives are looked at before either is unpacked
        EXPECT_NE(out.str().find("Downloaden upgrade.zip: 100%\n" + named + waiting), std::string::npos) << out.str();
        if (released) {
            EXPECT_EQ(code, wizard::kExitFinished) << err.str();
            EXPECT_EQ(readFile(kProgram), "MZ new");
        } else {
            EXPECT_EQ(code, wizard::kExitNotFinished);
            EXPECT_EQ(err.str().substr(0, named.size()), named);
            expectNothingOfMainZip();
        }
    }
}
