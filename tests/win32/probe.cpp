// A probe run under Wine beside the real Setup.exe: reads a shortcut through the shell's link object, or lists the
// texts the wizard window shows, so that a script can check what a user would see
//
// probe link <path>     prints each field of the shortcut as "Name=value"
// probe window          prints the caption, then every visible text and button of the wizard window, one a line
// probe front           prints the text of the button a click at Next's place reaches
// probe box <caption>   prints the texts of the open message box with this caption
#include "core/platform/WideText.h"
#include "core/shelllink/ShellLink.h"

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
    std::fflush(stdout);
    CoUninitialize();
    return result;
}
