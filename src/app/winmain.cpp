// The program entry of Kestrun 07 Setup on Windows: the Win32 window, or the unattended install
#include "app/ProgramEntry.h"
#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"
#include "win32/Dialogs.h"
#include "win32/FormWindow.h"
#include "wizard/Unattended.h"

#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <objbase.h>
#include <optional>
#include <shellapi.h>
#include <streambuf>
#include <string>
#include <windows.h>

// An exception nothing catches ends the program at once. The runtime's own handler would first write the exception's
// demangled type to a console that a window program does not have, and its demangler is 45 kB of the program.
namespace __gnu_cxx {
void __verbose_terminate_handler()
{
    std::abort();
}
} // namespace __gnu_cxx

namespace {

// The text written to a stream, kept for a box (a string stream would add its own 86 kB to the program).
class TextBuffer : public std::streambuf
{
public:
    const std::string& text() const
    {
        return m_text;
    }

protected:
    int_type overflow(int_type c) override
    {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            m_text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        m_text.append(data, static_cast<std::size_t>(size));
        return size;
    }

private:
    std::string m_text;
};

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

// A program of the window subsystem has no console: without a window, its text goes where the caller redirected
// standard output, else to the console of the program that started it, if there is one.
class StartingConsole
{
public:
    StartingConsole()
    {
        const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
        if (output && output != INVALID_HANDLE_VALUE) {
            m_available = true; // redirected by the caller
            return;
        }
        if (!AttachConsole(ATTACH_PARENT_PROCESS))
            return;
        m_available = true;
        m_codePage = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        std::freopen("CONOUT$", "w", stdout);
        std::freopen("CONOUT$", "w", stderr);
    }
    ~StartingConsole()
    {
        if (m_codePage)
            SetConsoleOutputCP(m_codePage); // the console is the caller's again
    }
    StartingConsole(const StartingConsole&) = delete;
    StartingConsole& operator=(const StartingConsole&) = delete;

    bool available() const
    {
        return m_available;
    }

private:
    bool m_available = false;
    UINT m_codePage = 0;
};

void startControls()
{
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    kestrun::Translate("OK"); // the catalogue is opened, and a charset warning shown, before the window appears
}

int runWindow()
{
    startControls();
    kestrun::win32::FormWindow frmMain;
    frmMain.create(SW_SHOWNORMAL);
    return frmMain.runMessageLoop();
}

// A repair without a console (started from Apps & features): the wizard's window, its pages answered from the command
// line as they come, the progress and the outcome on its pages, errors in boxes, Cancel asking as ever.
int runAnsweredWindow(const kestrun::wizard::UnattendedAnswers& given)
{
    startControls();
    const kestrun::wizard::UnattendedAnswers answers = kestrun::wizard::repairedAnswers(given);
    kestrun::win32::FormWindow frmMain;
    frmMain.create(SW_SHOWNORMAL);
    int code = kestrun::wizard::kExitNotFinished;
    frmMain.afterShown([&] { code = kestrun::wizard::answerPages(frmMain.form(), answers); });
    frmMain.runMessageLoop();
    return code;
}

int withBoxes(const std::function<int(kestrun::wizard::FormView&)>& work)
{
    startControls();
    kestrun::win32::FormWindow boxes; // never created: its boxes stand alone
    return work(boxes);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    using kestrun::wizard::CommandLine;
    using kestrun::wizard::OptionStyle;
    const std::vector<std::string> arguments = argumentsAfterProgram();
    const CommandLine line = kestrun::wizard::parseCommandLine(arguments, OptionStyle::Windows);
    const CommandLine::Mode mode = line.mode;
    std::optional<StartingConsole> console;
    if (mode != CommandLine::Mode::Windowed)
        console.emplace();
    // the usage and a complaint about the arguments reach a user without a console in a box
    TextBuffer boxed;
    const bool toBox =
        console && !console->available() && (mode == CommandLine::Mode::Help || mode == CommandLine::Mode::Bad);
    std::streambuf* const out = toBox ? std::cout.rdbuf(&boxed) : nullptr;
    std::streambuf* const err = toBox ? std::cerr.rdbuf(&boxed) : nullptr;

    // the shell's link object (with or without the window), the folder suggestions and the folder dialog need COM
    // on this thread
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)))
        return kestrun::wizard::kExitNotFinished;
    kestrun::app::WindowedProgram windowed;
    windowed.showWarning = kestrun::win32::ShowPlainMessage;
    windowed.run = runWindow;
    windowed.withBoxes = withBoxes;
    if (console && !console->available() && line.answers.repair)
        windowed.runAnswered = runAnsweredWindow;
    const int code = kestrun::app::runProgram(arguments, OptionStyle::Windows, windowed);
    CoUninitialize();
    if (toBox) {
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
        MessageBoxW(nullptr, kestrun::win32::controlText(boxed.text()).c_str(),
                    kestrun::platform::widen(kestrun::wizard::kWindow.applicationTitle).c_str(),
                    code == kestrun::wizard::kExitBadArguments ? MB_ICONERROR : MB_ICONINFORMATION);
    }
    return code;
}
