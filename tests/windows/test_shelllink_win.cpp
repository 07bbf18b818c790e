// TShellLink over the shell's own link object, checked against our format reader and writer
#include "core/common/Exceptions.h"
#include "core/shelllink/LnkFormat.h"
#include "core/shelllink/ShellLink.h"
#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <windows.h>

using namespace kestrun;
using namespace kestrun::shelllink;
using namespace kestrun::test;

namespace {

// The header's show command: the shell's Load reports 1 under Wine whatever the file holds.
std::uint32_t headerShowCommand(const std::string& bytes)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes.at(0x3C + static_cast<std::size_t>(i)));
    return value;
}

class ShellObjectLink : public ::testing::Test
{
protected:
    TempDir dir;
    std::string linkFile = dir / "VELOR...Zu Darurodi.lnk";
};

} // namespace

TEST_F(ShellObjectLink, WrittenByTheShellReadByOurReader)
{
    TShellLink link;
    link.LinkFile = linkFile;
    link.ProgramFile = "C:\\VELOR07\\KORVINAX.EXE";
    link.Description = "VELOR... Zu Darurodi";
    link.Arguments = "/kassa \"twee woorden\"";
    link.IconFile = "C:\\VELOR07\\KORVINAX.ICO";
    link.IconIndex = 2;
    link.HotKey = 0x064B;
    link.WindowState = TWindowState::wsMinimized;
    link.Write();
    EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");

    const auto record = decodeLnk(readFile(linkFile));
    ASSERT_TRUE(record) << "the shell's file is not read by our reader";
    EXPECT_EQ(record->targetPath, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(record->description, "VELOR... Zu Darurodi");
    EXPECT_EQ(record->arguments, "/kassa \"twee woorden\"");
    EXPECT_EQ(record->iconLocation, "C:\\VELOR07\\KORVINAX.ICO");
    EXPECT_EQ(record->iconIndex, 2u);
    EXPECT_EQ(record->hotKey, 0x064B);
    EXPECT_EQ(record->showCommand, 6u);
    EXPECT_EQ(record->workingDirectory, "C:\\VELOR07\\");
}

TEST_F(ShellObjectLink, WrittenByOurWriterLoadedByTheShell)
{
    LnkRecord record;
    record.targetPath = "C:\\VELOR07\\KORVINAX.EXE";
    record.description = "VELOR... Zu Darurodi";
    record.arguments = "-x \"y z\"";
    record.workingDirectory = "C:\\VELOR07\\";
    record.iconLocation = "C:\\VELOR07\\KORVINAX.ICO";
    record.iconIndex = 5;
    record.hotKey = 0x0341;
    record.showCommand = 3;
    const std::string bytes = encodeLnk(record);
    writeFile(linkFile, bytes);
    EXPECT_EQ(headerShowCommand(bytes), 3u);

    TShellLink link;
    link.LinkFile = linkFile;
    link.Read();
    EXPECT_EQ(link.ProgramFile, "C:\\VELOR07\\KORVINAX.EXE");
    EXPECT_EQ(link.Description, "VELOR... Zu Darurodi");
    EXPECT_EQ(link.Arguments, "-x \"y z\"");
    EXPECT_EQ(link.WorkingDirectory, "C:\\VELOR07\\");
    EXPECT_EQ(link.IconFile, "C:\\VELOR07\\KORVINAX.ICO");
    EXPECT_EQ(link.IconIndex, 5u);
    EXPECT_EQ(link.HotKey, 0x0341);
}

TEST_F(ShellObjectLink, WithoutComTheObjectCannotBeMade)
{
    std::string message;
    bool oleError = false;
    // a fresh thread has no COM apartment: creating the shell's object fails
    std::thread([&] {
        TShellLink link;
        link.LinkFile = linkFile;
        link.ProgramFile = "C:\\VELOR07\\KORVINAX.EXE";
        try {
            link.Write();
        } catch (const EOleError& error) {
            oleError = true;
            message = error.message();
        }
    }).join();
    EXPECT_TRUE(oleError);
    // the system's text for CO_E_NOTINITIALIZED where it has one (Windows), else the numbered form (Wine)
    wchar_t text[256] = {};
    const bool systemHasText = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                              static_cast<DWORD>(CO_E_NOTINITIALIZED), 0, text, 256, nullptr) > 0;
    if (!systemHasText)
        EXPECT_EQ(message, "OLE error 800401F0");
    else
        EXPECT_FALSE(message.empty());
    EXPECT_FALSE(std::filesystem::exists(linkFile));
}
