// TShellLink: shortcut files written and read through the component's nine properties
#include "LnkTestSupport.h"
#include "core/shelllink/ShellLink.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace kestrun;
using namespace kestrun::test;

namespace {

constexpr std::uint32_t kHasName = 0x04, kHasArguments = 0x20, kHasIconLocation = 0x40;

class ShellLinkFile : public ::testing::Test
{
protected:
    TShellLink linkTo(const std::string& programFile) const
    {
        TShellLink link;
        link.LinkFile = linkFile;
        link.ProgramFile = programFile;
        return link;
    }
    TShellLink readBack() const
    {
        TShellLink link;
        link.LinkFile = linkFile;
        link.Read();
        return link;
    }
    std::string bytes() const
    {
        return readFile(linkFile);
    }
    // Rewrites the header's show command of the file on disk.
    void patchShowCommand(std::uint32_t showCommand) const
    {
        std::string data = bytes();
        for (int i = 0; i < 4; ++i)
            data.at(0x3C + static_cast<std::size_t>(i)) = static_cast<char>((showCommand >> (8 * i)) & 0xFF);
        writeFile(linkFile, data);
    }

    TempDir dir;
    std::string linkFile = dir / "VELOR...Zu Darurodi.lnk";
};

} // namespace

TEST(ShellLink, StartsEmptyWithNormalWindow)
{
    const TShellLink link;
    EXPECT_EQ(link.WindowState, TWindowState::wsNormal);
    EXPECT_EQ(link.IconIndex, 0u);
    EXPECT_EQ(link.HotKey, 0u);
    EXPECT_TRUE(link.Arguments.empty() && link.Description.empty() && link.IconFile.empty() && link.LinkFile.empty() &&
                link.ProgramFile.empty() && link.WorkingDirectory.empty());
}

TEST_F(ShellLinkFile, EveryPropertyRoundTrips)
{
    const LinkFields cases[] = {
        {"--alpha \"b c\"", "Korvinax probe shortcut", "C:\\VELOR07\\KORVINAX.EXE", 3, 0x064B,
         "C:\\VELOR07\\KORVINAX.EXE", TWindowState::wsMinimized, "C:\\VELOR07"},
        {"", "Bestellen — Ωmega € ünï 漢字 😀", "D:\\Pictogram's\\kassa.ico", 0xFFFFFFFF, 0xFFFF,
         "D:\\Programma's\\Kassa Ünïcode\\KORVINAX.EXE", TWindowState::wsMaximized, "E:\\Werk map\\"},
        {"", "", "", 0, 0, "C:\\VELOR07\\KORVINAX.EXE", TWindowState::wsNormal, "C:\\VELOR07\\"},
        {"/x", "relative target", "", 0, 0x0141, "KORVINAX.EXE", TWindowState::wsNormal, ""},
        {"", "network target", "", 0, 0, "\\\\server\\share\\KORVINAX.EXE", TWindowState::wsNormal, "\\\\server\\"},
        {"", "folder target", "", 0, 0, "C:\\VELOR07\\", TWindowState::wsNormal, "C:\\"},
    };
    for (const LinkFields& c : cases) {
        SCOPED_TRACE(c.description);
        TShellLink link = makeLink(linkFile, c);
        link.Write();
        EXPECT_EQ(link.WorkingDirectory, c.workingDirectory);
        expectSameProperties(readBack(), link);
    }
}

TEST_F(ShellLinkFile, EmptyWorkingFolderBecomesTheProgramFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\VELOR07\\KORVINAX.EXE", "C:\\VELOR07\\"},
        {"KORVINAX.EXE", ""},
        {"C:KORVINAX.EXE", "C:"},
        {"C:\\VELOR07/KORVINAX.EXE", "C:\\"}, // only "\" and ":" end the folder part
    };
    for (const auto& [programFile, folder] : cases) {
        SCOPED_TRACE(programFile);
        TShellLink link = linkTo(programFile);
        link.Write();
        EXPECT_EQ(link.WorkingDirectory, folder);
        EXPECT_EQ(readBack().WorkingDirectory, folder);
    }
}

TEST_F(ShellLinkFile, SecondWriteKeepsTheFilledInWorkingFolder)
{
    TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
    link.Write();
    link.ProgramFile = "D:\\ANDERS\\PROG.EXE";
    link.Write();
    EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");
    const TShellLink back = readBack();
    EXPECT_EQ(back.WorkingDirectory, "C:\\VELOR07\\");
    EXPECT_EQ(back.ProgramFile, "D:\\ANDERS\\PROG.EXE");
}

TEST_F(ShellLinkFile, EmptyIconFileWritesNoIconLocationWhateverTheIndex)
{
    TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
    link.IconIndex = 42;
    link.Write();
    EXPECT_EQ(linkFlags(bytes()) & kHasIconLocation, 0u);
    EXPECT_EQ(headerIconIndex(bytes()), 0u);
    const TShellLink back = readBack();
    EXPECT_EQ(back.IconFile, "");
    EXPECT_EQ(back.IconIndex, 0u);
}

TEST_F(ShellLinkFile, ArgumentsDescriptionAndHotKeyAreWrittenEvenWhenEmpty)
{
    TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
    link.Write();
    const std::string data = bytes();
    EXPECT_EQ(linkFlags(data) & (kHasName | kHasArguments), kHasName | kHasArguments);
    EXPECT_EQ(headerHotKey(data), 0u);
    link.HotKey = 0x0341;
    link.Write();
    EXPECT_EQ(headerHotKey(bytes()), 0x0341u);
}

TEST_F(ShellLinkFile, WindowStateIsWrittenAsItsShowCommand)
{
    const std::pair<TWindowState, std::uint32_t> cases[] = {
        {TWindowState::wsNormal, 1}, {TWindowState::wsMinimized, 6}, {TWindowState::wsMaximized, 3}};
    for (const auto& [state, showCommand] : cases) {
        TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
        link.WindowState = state;
        link.Write();
        EXPECT_EQ(headerShowCommand(bytes()), showCommand);
    }
}

TEST_F(ShellLinkFile, ShowCommandIsReadThroughTheTableOnly)
{
    TShellLink written = linkTo("C:\\VELOR07\\KORVINAX.EXE");
    written.Description = "still read";
    written.Write();
    const std::pair<std::uint32_t, TWindowState> cases[] = {{1, TWindowState::wsNormal},
                                                            {3, TWindowState::wsMaximized},
                                                            {6, TWindowState::wsMinimized},
                                                            {7, TWindowState::wsMaximized},
                                                            {2, TWindowState::wsMaximized},
                                                            {0, TWindowState::wsMaximized},
                                                            {0xFFFFFFFF, TWindowState::wsMaximized}};
    for (const auto& [showCommand, expected] : cases) {
        SCOPED_TRACE(showCommand);
        patchShowCommand(showCommand);
        TShellLink link;
        link.LinkFile = linkFile;
        link.WindowState = showCommand == 3 ? TWindowState::wsNormal : TWindowState::wsMaximized;
        link.Read();
        EXPECT_EQ(link.WindowState, expected);
        EXPECT_EQ(link.Description, "still read");
    }
}

TEST_F(ShellLinkFile, TextsReadBackHoldAtMost255Characters)
{
    const std::string latin(300, 'A');
    std::string accented;
    for (int i = 0; i < 300; ++i)
        accented += "é"; // one character, two bytes
    std::string accented255;
    for (int i = 0; i < 255; ++i)
        accented255 += "é";
    TShellLink link = linkTo("C:\\" + latin);
    link.Description = latin;
    link.Arguments = accented;
    link.IconFile = "D:\\" + latin;
    link.WorkingDirectory = "E:\\" + accented;
    link.Write();
    const TShellLink back = readBack();
    EXPECT_EQ(back.Description, latin.substr(0, 255));
    EXPECT_EQ(back.Arguments, accented255);
    EXPECT_EQ(back.IconFile, "D:\\" + latin.substr(0, 252));
    EXPECT_EQ(back.ProgramFile, "C:\\" + latin.substr(0, 252));
    EXPECT_EQ(back.WorkingDirectory, "E:\\" + accented255.substr(0, 252 * 2));
}

TEST_F(ShellLinkFile, MissingFolderLeavesNoFileAndNoError)
{
    for (const std::string& target : {dir / "missing/folder/K.lnk", std::string("Q:\\NOWHERE\\K.lnk")}) {
        TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
        link.LinkFile = target;
        EXPECT_NO_THROW(link.Write());
        EXPECT_FALSE(fs::exists(dir / "missing"));
        EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");
    }
}

TEST_F(ShellLinkFile, WriteReplacesAnExistingFile)
{
    writeFile(linkFile, std::string(4096, 'x'));
    TShellLink link = linkTo("C:\\VELOR07\\KORVINAX.EXE");
    link.Write();
    EXPECT_LT(bytes().size(), 1024u);
    EXPECT_EQ(readBack().ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
}

TEST_F(ShellLinkFile, UnreadableFileYieldsTheEmptyLink)
{
    const std::pair<const char*, std::string> cases[] = {
        {"missing file", ""}, {"not a shortcut", "hello"}, {"header only", std::string("L\0\0\0", 4)}};
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        if (content.empty())
            fs::remove(linkFile);
        else
            writeFile(linkFile, content);
        TShellLink link = linkTo("C:\\OLD.EXE");
        link.Arguments = link.Description = link.IconFile = link.WorkingDirectory = "old";
        link.IconIndex = 9;
        link.HotKey = 9;
        link.WindowState = TWindowState::wsMaximized;
        link.Read();
        TShellLink empty;
        empty.LinkFile = linkFile;
        expectSameProperties(link, empty);
    }
}

TEST(ShellLinkPaths, LinkFileInWindowsFormIsMappedToTheDrive)
{
    TempDir dir;
    fs::create_directories(dir / "prefix/dosdevices");
    fs::create_directories(dir / "prefix/drive_c/Bureaublad");
    fs::create_directory_symlink("../drive_c", dir / "prefix/dosdevices/c:");
    const ScopedEnv prefix("WINEPREFIX", (dir / "prefix").c_str());

    TShellLink link;
    link.LinkFile = "C:\\Bureaublad\\Korvinax.lnk";
    link.ProgramFile = "C:\\VELOR07\\KORVINAX.EXE";
    link.Write();
    EXPECT_TRUE(fs::is_regular_file(dir / "prefix/drive_c/Bureaublad/Korvinax.lnk"));
    TShellLink back;
    back.LinkFile = link.LinkFile;
    back.Read();
    expectSameProperties(back, link);
}

TEST(ShellLinkFixtures, ShellWrittenFilesAreReadFieldByField)
{
    const TShellLink korvinax =
        makeLink(lnkFixture("korvinax-shell.lnk"),
                 {"--alpha \"b c\"", "Korvinax probe shortcut", "C:\\VELOR07\\KORVINAX.EXE", 3, 0x064B,
                  "C:\\VELOR07\\KORVINAX.EXE", TWindowState::wsMinimized, "C:\\VELOR07"});
    const TShellLink notepad =
        makeLink(lnkFixture("notepad-shell.lnk"), {"", "Existing target", "C:\\windows\\notepad.exe", 0, 0,
                                                   "C:\\windows\\notepad.exe", TWindowState::wsNormal, "C:\\windows"});
    for (const TShellLink& expected : {korvinax, notepad}) {
        SCOPED_TRACE(expected.LinkFile);
        TShellLink link;
        link.LinkFile = expected.LinkFile;
        link.WindowState = TWindowState::wsMaximized; // show command 1 must set wsNormal
        link.Read();
        expectSameProperties(link, expected);
    }
}
