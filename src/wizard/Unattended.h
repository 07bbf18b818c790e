// The windowless view: an unattended install that runs the wizard's own flow with the answers of the command line
#pragma once

#include "wizard/CommandLine.h"

#include <ostream>

namespace kestrun::wizard {

// Exit codes of the program.
constexpr int kExitFinished = 0;    // the wizard reached the page saying the installation is finished
constexpr int kExitNotFinished = 1; // any failure: the message went to the error stream
constexpr int kExitBadArguments = 2;

// Runs the whole wizard with the answers in place of the pages (with answers.repair only its pages up to the component
// installation, on the drive of the installation that is there): progress as whole percentages per file on out,
// every message that would have been a box on err (line breaks as "\n"). Returns one of the exit codes above; a
// drive that is not a fixed drive is a bad argument, told with the usage text in the platform's spelling.
int runUnattended(const UnattendedAnswers& answers, std::ostream& out, std::ostream& err,
                  OptionStyle style = OptionStyle::Posix);

class TfrmMain;

// The answers as a run takes them, logged: a repair's drive, when none is given, is that of the installation there.
UnattendedAnswers repairedAnswers(const UnattendedAnswers& given);

// Runs form (created, on its Start page) through the pages with answers over what its view shows, each page left with
// Next; a repair ends on the finished page once its component installation is done. Returns kExitFinished when the
// form reached that page, else kExitNotFinished. answers must outlive form.
int answerPages(TfrmMain& form, const UnattendedAnswers& answers);

// Removes the installation without a question (the folder as installationFolder finds it for answers.drive): what it
// left on out, every message on err. Returns one of the exit codes above, as runUnattended does.
int runUnattendedUninstall(const UnattendedAnswers& answers, std::ostream& out, std::ostream& err,
                           OptionStyle style = OptionStyle::Posix);

} // namespace kestrun::wizard
