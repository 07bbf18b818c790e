// What the program does with its command line
#include "app/ProgramEntry.h"

#include "core/platform/Paths.h"
#include "wizard/Unattended.h"

#include <iostream>

namespace kestrun::app {

int runProgram(const std::vector<std::string>& arguments, wizard::OptionStyle style, const WindowedProgram& windowed)
{
    const wizard::CommandLine line = wizard::parseCommandLine(arguments, style);
    const bool window = line.mode == wizard::CommandLine::Mode::Windowed;
    // the language is chosen before anything else exists; the catalogue beside the program is looked for at the
    // first lookup. Without a window its warning goes where the other messages go.
    i18n::setUpMessageLookup(
        platform::executableFolder(),
        window ? windowed.showWarning : [](const std::string& caption, const std::string& text) {
            std::cerr << caption << ": " << text << std::endl;
        });
    switch (line.mode) {
    case wizard::CommandLine::Mode::Windowed:
        return windowed.run();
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
    return wizard::runUnattended(line.answers, std::cout, std::cerr, style);
}

} // namespace kestrun::app
