// The shell link component TShellLink: the fields of one Windows shortcut file, written to or read from it
#pragma once

#include <cstdint>
#include <string>

namespace kestrun {

// How the target's window is shown when the shortcut starts it.
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// Holds the fields of one shortcut file. Texts are UTF-8; paths are in Windows form ("C:\VELOR07\KORVINAX.EXE"),
// and only LinkFile is mapped to the native file system when the file is opened.
class TShellLink
{
public:
    TShellLink();

    // Writes the shortcut file LinkFile from the properties. An empty WorkingDirectory is first set to the folder
    // part of ProgramFile (up to and including its last "\" or ":"), which stays in the property. Throws EOleError
    // when the link object cannot be made. A file that cannot be saved (e.g. its folder is missing) raises
    // nothing: WriteError() then tells why.
    void Write();
    // The system's text for why the last Write could not save the file; empty when it saved it.
    const std::string& WriteError() const;

    // Loads the shortcut file LinkFile into the other eight properties, each text at most 255 characters. A show
    // command other than 1, 3 or 6 leaves WindowState as it is. A file that cannot be loaded yields the values of
    // an empty link. Throws EOleError when the link object cannot be made.
    void Read();

    std::string Arguments;
    std::string Description;
    std::string IconFile;
    std::uint32_t IconIndex = 0;
    std::uint16_t HotKey = 0;
    std::string LinkFile;
    std::string ProgramFile;
    TWindowState WindowState = TWindowState::wsNormal;
    std::string WorkingDirectory;

private:
    std::string m_writeError;
};

} // namespace kestrun
