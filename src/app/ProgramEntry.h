// What the program does with its command line: the window, the unattended install, the usage text
#pragma once

#include "core/i18n/MessageLookup.h"
#include "wizard/CommandLine.h"
#include "wizard/FormView.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrun::app {

struct WindowedProgram
{
    // Shows the message lookup's one-time warning as a box (the window system's own).
    i18n::WarningHandler showWarning;
    // Runs the wizard window until it closes; returns the program's exit code.
    std::function<int()> run;
    // Runs work with a view of the window system whose window is not shown (only its boxes are), for the uninstall
    // with its question; returns what work returns.
    std::function<int(const std::function<int(wizard::FormView&)>& work)> withBoxes;
    // Set where a run without a window has nowhere to show its text (no console): a repair then runs in the wizard's
    // window, its pages answered from the command line, its errors in boxes; returns the program's exit code.
    std::function<int(const wizard::UnattendedAnswers& answers)> runAnswered;
};

// Sets up the message lookup, reads the arguments after the program name and runs what they ask for: the window,
// the unattended install (exit 0 finished, 1 not finished, 2 bad answers), the uninstall (with its question, or
// unattended) or the repair, the usage text (--help, exit 0), or a
// complaint and the usage text on standard error (exit 2).
int runProgram(const std::vector<std::string>& arguments, wizard::OptionStyle style, const WindowedProgram& windowed);

} // namespace kestrun::app
