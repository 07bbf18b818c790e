// What the program does with its command line
#include "app/ProgramEntry.h"

#include "app/RunLog.h"
#include "core/i18n/Translate.h"
#include "core/platform/Paths.h"
#include "core/platform/UninstallEntry.h"
#include "wizard/DriveChoice.h"
#include "wizard/Unattended.h"
#include "wizard/Uninstall.h"

#include <iostream>

namespace kestrun::app {

int runProgram(const std::vector<std::string>& arguments, wizard::OptionStyle style, const WindowedProgram& windowed)
{
    const wizard::CommandLine line = wizard::parseCommandLine(arguments, style);
    platform::removeParkedProgramFiles(); // an uninstall's copy of Setup that it could not have removed at a restart
    const bool window = line.mode == wizard::CommandLine::Mode::Windowed;
    // the language is chosen before anything else exists; the catalogue beside the program is looked for at the
    // first lookup. Without a window its warning goes where the other messages go.
    i18n::setUpMessageLookup(
        platform::executableFolder(),
        window ? windowed.showWarning : [](const std::string& caption, const std::string& text) {
            std::cerr << caption << ": " << text << std::endl;
        });
    switch (line.mode) {
    case wizard::CommandLine::Mode::Windowed: {
        if (line.action == wizard::Action::Uninstall) {
            startRunLog(line.logFile, "uninstall, with its question");
            const int code = windowed.withBoxes([&line](wizard::FormView& view) {
                return wizard::removeInstallation(view, wizard::installationFolder(line.answers.drive), true);
            });
            endRunLog(code);
            return code;
        }
        startRunLog(line.logFile, "window");
        const int code = windowed.run();
        endRunLog(code);
        return code;
    }
    case wizard::CommandLine::Mode::Help:
        std::cout << wizard::usageText(style);
        return wizard::kExitFinished;
    case wizard::CommandLine::Mode::Bad:
        // the complaint is made again now that the lookup is set up, so that it is translated
        std::cerr << wizard::parseCommandLine(arguments, style).error << "\n\n" << wizard::usageText(style);
        return wizard::kExitBadArguments;
    case wizard::CommandLine::Mode::Unattended:
        break;
    }
    if (line.answers.repair && windowed.runAnswered &&
        (!line.answers.drive || wizard::isFixedDrive(*line.answers.drive))) {
        startRunLog(line.logFile, "repair, in the window");
        const int code = windowed.runAnswered(line.answers);
        endRunLog(code);
        return code;
    }
    // a log that cannot be made never stops the installation; one asked for by name is missed aloud
    const bool uninstall = line.action == wizard::Action::Uninstall;
    const char* mode = uninstall ? "uninstall, unattended" : line.answers.repair ? "repair, unattended" : "unattended";
    if (!startRunLog(line.logFile, mode) && line.logFile)
        std::cerr << Translate("Het logboek kan niet worden aangemaakt:") << ' ' << *line.logFile << std::endl;
    const int code = uninstall ? wizard::runUnattendedUninstall(line.answers, std::cout, std::cerr, style)
                               : wizard::runUnattended(line.answers, std::cout, std::cerr, style);
    const std::string logPath = endRunLog(code);
    // the last line of a run that did not finish (a failure, or an answer found bad once the log was open) tells
    // where the helpdesk finds the whole story
    if (code != wizard::kExitFinished && !logPath.empty())
        std::cerr << logPath << std::endl;
    return code;
}

} // namespace kestrun::app
