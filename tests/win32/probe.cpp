// A probe run under Wine beside the real Setup.exe: reads a shortcut through the shell's link object, or lists the
// texts the wizard window shows, so that a script can check what a user would see
//
// probe link <path>     prints each field of the shortcut as "Name=value"
// probe window          prints the caption, then every visible text and button of the wizard window, one a line
// probe front           prints the text of the button a click at Next's place reaches
// probe box <caption>   prints the texts of the open message box with this caption
// probe login <caption> <user> <password>   types the login into the open proxy login dialog and presses OK
// probe login-cancel <caption>              presses Annuleer in it
// probe checked <text>  prints 1 when the wizard window's check box with this text is checked, else 0
#include "core/platform/WideText.h"
#include "core/shelllink/ShellLink.h"
#include "win32/ProxyLoginDialog.h"

#include <cstdio>
#include <objbase.h>
#include <string>
#include <windows.h>

namespace {

int printLink(const char* path)
{
    kestrun::TShellLink link;
    link.LinkFile = path;
    link.Read();
    std::printf("Arguments=%s\nDescription=%s\nIconFile=%s\nIconIndex=%u\nHotKey=%u\nProgramFile=%s\n"
                "WindowState=%d\nWorkingDirectory=%s\n",
                link.Arguments.c_str(), link.Description.c_str(), link.IconFile.c_str(),
                static_cast<unsigned>(link.IconIndex), static_cast<unsigned>(link.HotKey), link.ProgramFile.c_str(),
                static_cast<int>(link.WindowState), link.WorkingDirectory.c_str());
    return link.ProgramFile.empty() ? 1 : 0;
}

// The text of a window of another process: asked of the window itself, since GetWindowText would give only
// the caption the system keeps, never an edit's contents.
std::string textOf(HWND window)
{
    wchar_t text[2048] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, &copied);
    return kestrun::platform::narrow(text);
}

BOOL CALLBACK printVisible(HWND child, LPARAM)
{
    const std::string text = textOf(child);
    if (IsWindowVisible(child) && !text.empty())
        std::printf("%s\n", text.c_str());
    return TRUE;
}

// The texts of the visible children of window, one a line.
void printChildren(HWND window)
{
    EnumChildWindows(window, printVisible, 0);
}

int printFront()
{
    HWND window = FindWindowW(L"KestrunSetupForm", nullptr);
    HWND next = window ? FindWindowExW(window, nullptr, L"Button", L"Volgende >") : nullptr;
    if (!next)
        return 1;
    RECT place;
    GetWindowRect(next, &place);
    POINT centre = {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
    ScreenToClient(window, &centre);
    std::printf("%s\n", textOf(ChildWindowFromPointEx(window, centre, CWP_SKIPINVISIBLE)).c_str());
    return 0;
}

int printBox(const char* caption)
{
    HWND box = FindWindowW(L"#32770", kestrun::platform::widen(caption).c_str());
    if (!box)
        return 1;
    printChildren(box);
    return 0;
}

// Sets the text of a dialog's field in another process; the system carries the text across.
void setField(HWND dialog, int id, const char* text)
{
    const std::wstring wide = kestrun::platform::widen(text);
    SendMessageTimeoutW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()), SMTO_ABORTIFHUNG,
                        5000, nullptr);
}

// With a user and password: types them and presses OK; without: presses Annuleer.
int answerLogin(const char* caption, const char* user, const char* password)
{
    HWND dialog = FindWindowW(L"#32770", kestrun::platform::widen(caption).c_str());
    if (!dialog)
        return 1;
    int button = IDCANCEL;
    if (user) {
        setField(dialog, kestrun::win32::kProxyUserId, user);
        setField(dialog, kestrun::win32::kProxyPasswordId, password);
        button = IDOK;
    }
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    return 0;
}

int printChecked(const char* text)
{
    HWND window = FindWindowW(L"KestrunSetupForm", nullptr);
    HWND box = window ? FindWindowExW(window, nullptr, L"Button", kestrun::platform::widen(text).c_str()) : nullptr;
    if (!box)
        return 1;
    DWORD_PTR state = 0;
    SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &state);
    std::printf("%d\n", state == BST_CHECKED ? 1 : 0);
    return 0;
}

int printWindow()
{
    HWND window = FindWindowW(L"KestrunSetupForm", nullptr);
    if (!window)
        return 1;
    std::printf("%s\n", textOf(window).c_str());
    printChildren(window);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int result = 2;
    if (argc == 3 && std::string(argv[1]) == "link")
        result = printLink(argv[2]);
    else if (argc == 2 && std::string(argv[1]) == "window")
        result = printWindow();
    else if (argc == 2 && std::string(argv[1]) == "front")
        result = printFront();
    else if (argc == 3 && std::string(argv[1]) == "box")
        result = printBox(argv[2]);
    else if (argc == 5 && std::string(argv[1]) == "login")
        result = answerLogin(argv[2], argv[3], argv[4]);
    else if (argc == 3 && std::string(argv[1]) == "login-cancel")
        result = answerLogin(argv[2], nullptr, nullptr);
    else if (argc == 3 && std::string(argv[1]) == "checked")
        result = printChecked(argv[2]);
    std::fflush(stdout);
    CoUninitialize();
    return result;
}
