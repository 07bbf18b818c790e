// The program entry of Kestrun 07 Setup on Windows: the Win32 window, or the unattended install
#include "app/ProgramEntry.h"
#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"
#include "win32/Dialogs.h"
#include "win32/FormWindow.h"
#include "wizard/Unattended.h"

#include <commctrl.h>
#include <cstdio>
#include <objbase.h>
#include <shellapi.h>
#include <windows.h>

namespace {

std::vector<std::string> argumentsAfterProgram()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i)
        result.push_back(kestrun::platform::narrow(arguments[i]));
    LocalFree(arguments);
    return result;
}

// A program of the window subsystem has no console: when standard output goes nowhere, its text goes to the
// console of the program that started it, if there is one.
void useStartingConsole()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (output && output != INVALID_HANDLE_VALUE)
        return; // redirected by the caller
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    SetConsoleOutputCP(CP_UTF8);
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

int runWindow()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    kestrun::Translate("OK"); // the catalogue is opened, and a charset warning shown, before the window appears
    kestrun::win32::FormWindow frmMain;
    frmMain.create(SW_SHOWNORMAL);
    return frmMain.runMessageLoop();
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    useStartingConsole();
    // the shell's link object (with or without the window), the folder suggestions and the folder dialog need COM
    // on this thread
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        return kestrun::wizard::kExitNotFinished;
    kestrun::app::WindowedProgram windowed;
    windowed.showWarning = kestrun::win32::ShowPlainMessage;
    windowed.run = runWindow;
    const int code = kestrun::app::runProgram(argumentsAfterProgram(), kestrun::wizard::OptionStyle::Windows, windowed);
    CoUninitialize();
    return code;
}
