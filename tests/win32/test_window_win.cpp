// The Win32 window as a view of the wizard, driven by window messages as a user's clicks and keys would be
#include "BoxAnswerer.h"
#include "OpenWindow.h"
#include "core/platform/Drives.h"
#include "core/platform/WideText.h"
#include "win32/EditControls.h"
#include "win32/FormWindow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <shlobj.h>

using namespace kestrun;
using test::OpenWindow;
using win32::FormWindow;
using win32::windowText;

namespace {

class Window : public ::testing::Test
{
protected:
    HWND control(const char* name)
    {
        return window->control(name);
    }
    void click(const char* name)
    {
        SendMessageW(control(name), BM_CLICK, 0, 0);
    }
    bool visible(const char* name)
    {
        return IsWindowVisible(control(name));
    }
    // The control a click at the centre of Next's place hits.
    HWND atNextsPlace()
    {
        RECT next;
        GetWindowRect(control("btNEXT"), &next);
        const POINT centre = {(next.left + next.right) / 2, (next.top + next.bottom) / 2};
        POINT client = centre;
        ScreenToClient(window->handle(), &client);
        return ChildWindowFromPointEx(window->handle(), client, CWP_SKIPINVISIBLE);
    }
    // A key as the user presses it: through the message loop and the dialog manager.
    void key(HWND target, WPARAM key)
    {
        PostMessageW(target, WM_KEYDOWN, key, 0);
        PostMessageW(target, WM_KEYUP, key, 0);
        window->processMessages();
    }
    void typeInto(HWND edit, const std::string& text)
    {
        for (char c : text)
            SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 0);
    }
    wizard::Page page()
    {
        return window->form().activePage();
    }

    OpenWindow window;
    test::SeenWinBox seen;
};

} // namespace

TEST_F(Window, ClientAreaCaptionAndPlace)
{
    EXPECT_EQ(windowText(window->handle()), "Programma - Setup");
    const win32::Scale scale = win32::Scale::ofScreen();
    RECT client;
    GetClientRect(window->handle(), &client);
    EXPECT_EQ(client.right, scale(535));
    EXPECT_EQ(client.bottom, scale(392));
    RECT frame, work;
    GetWindowRect(window->handle(), &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.left + work.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.top + work.bottom)), 2);
    const LONG_PTR style = GetWindowLongPtrW(window->handle(), GWL_STYLE);
    EXPECT_FALSE(style & (WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(windowText(control("btCANCEL")), "&Annuleer");
    EXPECT_EQ(windowText(control("Label23")), "Het installatie programma vereist hiervoor toegang tot het internet .  "
                                              "Schakel eventueel uw firewall programma uit.");
    EXPECT_EQ(windowText(control("Label26")), "De gegevens worden geïnstalleerd");
    EXPECT_EQ(windowText(control("PROXY_POORT")), "0");
    EXPECT_EQ(windowText(control("GegevensLocatie")), "GegevensLocatie");
    EXPECT_EQ(SendMessageW(control("rbSERVER"), BM_GETCHECK, 0, 0), BST_CHECKED);
}

// Each page shows its own controls and no others; Next in front of Finish until the wizard raises Finish.
TEST_F(Window, PagesShowTheirControlsAndTheButtonsStack)
{
    EXPECT_TRUE(visible("Label2"));
    EXPECT_FALSE(visible("InstallDrive"));
    EXPECT_EQ(atNextsPlace(), control("btNEXT"));
    click("btNEXT");
    EXPECT_EQ(page(), wizard::Locatie);
    EXPECT_FALSE(visible("Label2"));
    EXPECT_TRUE(visible("InstallDrive"));
    click("btNEXT");
    for (const char* name : {"PROXY_USE", "PROXY_SERVER", "PROXY_POORT", "Label23"})
        EXPECT_TRUE(visible(name)) << name;
    EXPECT_FALSE(visible("InstallDrive"));

    window->form().setWorkSteps(
        [this] {
            EXPECT_FALSE(IsWindowEnabled(control("btNEXT")));
            window->form().AbortRouting("HTTP/1.1 404 Not Found");
            return true;
        },
        nullptr);
    test::BoxAnswerer answerer(seen, [](HWND box) { test::clickBoxButton(box, IDOK); });
    click("btNEXT");
    EXPECT_EQ(seen.caption, "Kestrun 07 Setup");
    EXPECT_EQ(seen.text, "HTTP/1.1 404 Not Found");
    EXPECT_TRUE(seen.topmost); // system modal
    EXPECT_EQ(page(), wizard::Abort);
    EXPECT_TRUE(visible("Label27"));
    EXPECT_FALSE(visible("btCANCEL"));
    EXPECT_TRUE(IsWindowEnabled(control("btNEXT")));
    EXPECT_EQ(atNextsPlace(), control("btFINISH"));
}

TEST_F(Window, TheQuestionBoxAnswersYesNoEscapeAndEnter)
{
    const struct
    {
        std::function<void(HWND)> answer;
        bool yes;
    } cases[] = {
        {[](HWND box) { test::clickBoxButton(box, IDNO); }, false},
        {[](HWND box) { test::pressKey(box, VK_ESCAPE); }, false},
        {[](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, false},
        {[](HWND box) { test::pressKey(box, VK_RETURN); }, true},
    };
    for (const auto& c : cases) {
        OpenWindow other;
        test::SeenWinBox asked;
        {
            test::BoxAnswerer answerer(asked, c.answer);
            SendMessageW(other->control("btCANCEL"), BM_CLICK, 0, 0);
        }
        EXPECT_EQ(asked.caption, "WAARSCHUWING");
        EXPECT_EQ(asked.text, "De installatie is niet voltooid.\r\nBent u zeker ?");
        EXPECT_EQ(asked.yes, "&Yes");
        EXPECT_EQ(asked.no, "&No");
        EXPECT_EQ(other->form().activePage(), c.yes ? wizard::Abort : wizard::Start);
        EXPECT_EQ(IsWindowVisible(other->control("btCANCEL")) == FALSE, c.yes);
    }
}

// The prefix's drive C is listed by the shell's name for it; its CD-ROM drive is not.
TEST_F(Window, TheDriveListHoldsTheFixedDrivesWithCSelected)
{
    HWND list = control("InstallDrive");
    std::vector<std::string> names;
    for (LRESULT i = 0; i < SendMessageW(list, CB_GETCOUNT, 0, 0); ++i) {
        wchar_t name[MAX_PATH] = {};
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
        names.push_back(platform::narrow(name));
    }
    const auto namesWith = [&](const std::string& drive) {
        return std::count_if(names.begin(), names.end(),
                             [&](const std::string& name) { return name.find(drive) != std::string::npos; });
    };
    EXPECT_EQ(namesWith("C:"), 1) << ::testing::PrintToString(names);
    if (const char* cdrom = std::getenv("KESTRUN_WINE_CDROM")) {
        EXPECT_EQ(namesWith(std::string(cdrom) + ":"), 0) << ::testing::PrintToString(names);
    }
    EXPECT_EQ(window->readFields().drive, 'C');
    const auto style = GetWindowLongPtrW(list, GWL_STYLE);
    EXPECT_TRUE(style & CBS_OWNERDRAWFIXED);
    EXPECT_EQ(style & 3, CBS_DROPDOWNLIST);
}

TEST_F(Window, TheIntegerFieldTypingPastingAndLeaving)
{
    HWND port = control("PROXY_POORT");
    const struct
    {
        const char* start;
        int caret;
        const char* typed;
        const char* result;
    } cases[] = {
        {"", 0, "12a3", "123"}, {"", 0, "-80", "-80"},   {"12", 1, "-", "12"},
        {"-12", 0, "-", "-12"}, {"+12", 0, "-", "-+12"}, {"", 0, "8 0.", "80"},
    };
    for (const auto& c : cases) {
        win32::setWindowText(port, c.start);
        SendMessageW(port, EM_SETSEL, c.caret, c.caret);
        typeInto(port, c.typed);
        EXPECT_EQ(windowText(port), c.result) << c.start << " + " << c.typed;
    }
    // a paste keeps what the field accepts
    const std::wstring pasted = L"port 3128!";
    ASSERT_TRUE(OpenClipboard(window->handle()));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (pasted.size() + 1) * sizeof(wchar_t));
    std::memcpy(GlobalLock(memory), pasted.c_str(), (pasted.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    win32::setWindowText(port, "");
    SendMessageW(port, WM_PASTE, 0, 0);
    EXPECT_EQ(windowText(port), "3128");
    // leaving the field shows the plain value
    win32::setWindowText(port, "+0080");
    SetFocus(port);
    SetFocus(control("PROXY_SERVER"));
    EXPECT_EQ(windowText(port), "80");
    win32::setWindowText(port, "");
    SetFocus(port);
    SetFocus(control("PROXY_SERVER"));
    EXPECT_EQ(windowText(port), "0");
}

// Enter clicks the focused button and no other; Escape does nothing; Tab runs through the panel, then the page.
TEST_F(Window, DialogKeys)
{
    SetForegroundWindow(window->handle());
    SetFocus(control("btNEXT"));
    key(control("btNEXT"), VK_RETURN);
    EXPECT_EQ(page(), wizard::Locatie);
    key(GetFocus(), VK_ESCAPE);
    EXPECT_EQ(page(), wizard::Locatie);
    click("btNEXT");
    ASSERT_EQ(page(), wizard::ProxySettings);
    SetFocus(control("btCANCEL"));
    std::vector<HWND> order;
    for (int i = 0; i < 6; ++i) {
        order.push_back(GetFocus());
        key(GetFocus(), VK_TAB);
    }
    // Finish lies behind Next and takes no focus while it is covered
    EXPECT_EQ(order, (std::vector<HWND>{control("btCANCEL"), control("btNEXT"), control("PROXY_USE"),
                                        control("PROXY_SERVER"), control("PROXY_POORT"), control("btCANCEL")}));
}

TEST_F(Window, TheFolderFieldTakesABrowsedOrDroppedFolder)
{
    std::string startSeen = "unset";
    window->browseDialog = [&](HWND, const std::string& start) {
        startSeen = start;
        return std::string("C:\\CHOSEN");
    };
    win32::setWindowText(control("GegevensLocatie"), "C:\\windows");
    SendMessageW(window->browseButton(), BM_CLICK, 0, 0);
    EXPECT_EQ(startSeen, "C:\\windows");
    EXPECT_EQ(windowText(control("GegevensLocatie")), "C:\\CHOSEN");

    // a file dropped from the file manager gives the folder that holds it
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    const std::wstring file = std::wstring(system) + L"\\kernel32.dll";
    const std::size_t bytes = sizeof(DROPFILES) + (file.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), file.c_str(), file.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    SendMessageW(control("GegevensLocatie"), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
    EXPECT_EQ(platform::widen(windowText(control("GegevensLocatie"))), std::wstring(system));
}

// The close box during a step stops the step at its next progress report and closes the window once it has
// returned.
TEST_F(Window, TheCloseBoxDuringAStepClosesAfterIt)
{
    bool openAfterClose = false;
    bool ranOn = false;
    window->form().setWorkSteps(
        [&] {
            SendMessageW(window->handle(), WM_CLOSE, 0, 0);
            openAfterClose = IsWindow(window->handle());
            window->form().ZipMaster.OnProcessMessages(); // a progress report of an unpacking
            ranOn = true;
            return true;
        },
        nullptr);
    for (int i = 0; i < 3; ++i)
        click("btNEXT");
    window->processMessages();
    EXPECT_TRUE(openAfterClose);
    EXPECT_FALSE(ranOn);
    EXPECT_EQ(window->handle(), nullptr);
    MSG quit;
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)); // the program ends
}

// Places that cannot take the files end in the error box with the path, never in a crash or a hung window.
TEST_F(Window, PlacesThatCannotTakeTheFilesEndInTheErrorBox)
{
    // the install folder's place is taken by a file
    const std::wstring velor = L"C:\\VELOR07";
    std::error_code ignored;
    std::filesystem::remove_all(velor, ignored);
    HANDLE blocker = CreateFileW(velor.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
    CloseHandle(blocker);
    {
        test::BoxAnswerer answerer(seen, [](HWND box) { test::clickBoxButton(box, IDOK); });
        for (int i = 0; i < 3; ++i)
            click("btNEXT");
    }
    DeleteFileW(velor.c_str());
    EXPECT_EQ(seen.text, "Cannot create file C:\\VELOR07\\DelZip179.dll");
    EXPECT_EQ(page(), wizard::Abort);

    // a data folder on a drive that does not exist
    OpenWindow other;
    other->form().setWorkSteps([] { return true; }, nullptr);
    for (int i = 0; i < 3; ++i)
        SendMessageW(other->control("btNEXT"), BM_CLICK, 0, 0);
    ASSERT_EQ(other->form().activePage(), wizard::Data);
    win32::setWindowText(other->control("GegevensLocatie"), "Q:\\SHOP");
    test::SeenWinBox missing;
    {
        // every box is answered: the step goes on to the shortcut, which could have its own to show
        test::BoxAnswerer answerer(
            missing, [](HWND box) { test::clickBoxButton(box, IDOK); }, true);
        SendMessageW(other->control("btNEXT"), BM_CLICK, 0, 0);
    }
    EXPECT_EQ(missing.count, 1);
    EXPECT_EQ(missing.text, "Cannot create file Q:\\SHOP\\DATA\\data.zip");
    EXPECT_EQ(other->form().activePage(), wizard::Abort);
    EXPECT_TRUE(IsWindow(other->handle()));
}
