// Our shortcut files as an independent reader sees them: lnkinfo (liblnk-utils)
#include "LnkTestSupport.h"
#include "core/shelllink/ShellLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

using namespace kestrun;
using namespace kestrun::test;

namespace {

// Every value lnkinfo prints for a label ("\tLabel\t\t: value"), in order.
std::vector<std::string> lnkinfoValues(const std::string& output, const std::string& label)
{
    std::vector<std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(": ");
        const auto start = line.find_first_not_of('\t');
        if (colon == std::string::npos || start == std::string::npos)
            continue;
        const std::string name = line.substr(start, line.find_last_not_of('\t', colon - 1) + 1 - start);
        if (name == label)
            values.push_back(line.substr(colon + 2));
    }
    return values;
}

std::string lnkinfoValue(const std::string& output, const std::string& label)
{
    const auto values = lnkinfoValues(output, label);
    return values.empty() ? "<missing>" : values.front();
}

// lnkinfo's report on a file, with its exit status required to be 0.
std::string lnkinfo(const std::string& file)
{
    EXPECT_EQ(runCommand("lnkinfo " + shellQuote(file) + " >/dev/null 2>&1"), 0) << file;
    return commandOutput("lnkinfo " + shellQuote(file) + " 2>&1");
}

} // namespace

TEST(Lnkinfo, ReadsEveryFieldOfOurShortcut)
{
    TempDir dir;
    TShellLink link =
        makeLink(dir / "Korvinax.lnk", {"--alpha \"b c\"", "Korvinax probe shortcut", "C:\\VELOR07\\KORVINAX.EXE", 3,
                                        0x064B, "C:\\VELOR07\\KORVINAX.EXE", TWindowState::wsMinimized, ""});
    link.Write();
    const std::string report = lnkinfo(link.LinkFile);
    EXPECT_EQ(lnkinfoValue(report, "Local path"), "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(lnkinfoValue(report, "Drive type"), "Fixed (3)");
    EXPECT_EQ(lnkinfoValue(report, "Description"), "Korvinax probe shortcut");
    EXPECT_EQ(lnkinfoValue(report, "Working directory"), "C:\\VELOR07\\");
    EXPECT_EQ(lnkinfoValue(report, "Command line arguments"), "--alpha \"b c\"");
    EXPECT_EQ(lnkinfoValue(report, "Icon location"), "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(lnkinfoValue(report, "Icon index"), "3");
    EXPECT_EQ(lnkinfoValue(report, "Number of items"), "4");
    EXPECT_EQ(lnkinfoValue(report, "Shell folder name"), "My Computer");
    EXPECT_EQ(lnkinfoValue(report, "Volume name"), "C:\\");
    EXPECT_EQ(lnkinfoValues(report, "Long name"), (std::vector<std::string>{"VELOR07", "KORVINAX.EXE"}));
    // lnkinfo 20181227 prints 0 for the show command and the hot key whatever the file holds: check the bytes
    const std::string bytes = readFile(link.LinkFile);
    EXPECT_EQ(headerShowCommand(bytes), 6u);
    EXPECT_EQ(headerHotKey(bytes), 0x064Bu);
}

TEST(Lnkinfo, ReadsPathsOutsideTheCodePageAndEmptyTexts)
{
    TempDir dir;
    TShellLink link =
        makeLink(dir / "Ωmega.lnk", {"", "", "", 0, 0, "D:\\Mäp\\Ωmega\\x€ 漢字.exe", TWindowState::wsNormal, ""});
    link.Write();
    const std::string report = lnkinfo(link.LinkFile);
    EXPECT_EQ(lnkinfoValue(report, "Local path"), "D:\\Mäp\\Ωmega\\x€ 漢字.exe");
    EXPECT_EQ(lnkinfoValues(report, "Long name"), (std::vector<std::string>{"Mäp", "Ωmega", "x€ 漢字.exe"}));
    EXPECT_EQ(lnkinfoValue(report, "Working directory"), "D:\\Mäp\\Ωmega\\");
    EXPECT_EQ(lnkinfoValue(report, "Description"), "");
    EXPECT_EQ(lnkinfoValue(report, "Command line arguments"), "");
}

TEST(Lnkinfo, ReadsATargetWithoutDrive)
{
    TempDir dir;
    TShellLink link = makeLink(dir / "K.lnk", {"", "Korvinax", "", 0, 0, "KORVINAX.EXE", TWindowState::wsNormal, ""});
    link.Write();
    const std::string report = lnkinfo(link.LinkFile);
    EXPECT_EQ(lnkinfoValue(report, "Relative path"), "KORVINAX.EXE");
    EXPECT_EQ(lnkinfoValue(report, "Working directory"), "");
}
