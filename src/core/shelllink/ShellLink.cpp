// The shell link component: the steps of Write and Read over the platform's link object
#include "core/shelllink/ShellLink.h"

#include "core/shelllink/ShellLinkObject.h"

#include <string_view>

namespace kestrun {

namespace {

constexpr std::uint32_t SW_SHOWNORMAL = 1;
constexpr std::uint32_t SW_SHOWMAXIMIZED = 3;
constexpr std::uint32_t SW_MINIMIZE = 6;

// The shell hands texts back through a 256-character buffer: up to the first NUL, at most 255 characters.
constexpr std::size_t kBufferCharacters = 256;

std::string fromBuffer(const std::string& text)
{
    const std::string_view view = std::string_view(text).substr(0, text.find('\0'));
    std::size_t characters = 0;
    for (std::size_t at = 0; at < view.size(); ++at) {
        const bool startsCharacter = (static_cast<unsigned char>(view[at]) & 0xC0) != 0x80;
        if (startsCharacter && ++characters == kBufferCharacters)
            return std::string(view.substr(0, at));
    }
    return std::string(view);
}

std::uint32_t showCommandOf(TWindowState state)
{
    switch (state) {
    case TWindowState::wsMinimized:
        return SW_MINIMIZE;
    case TWindowState::wsMaximized:
        return SW_SHOWMAXIMIZED;
    case TWindowState::wsNormal:
        break;
    }
    return SW_SHOWNORMAL;
}

// The folder part of a program path: everything up to and including its last "\" or ":".
std::string workingFolderOf(const std::string& programFile)
{
    const auto at = programFile.find_last_of("\\:");
    return at == std::string::npos ? std::string() : programFile.substr(0, at + 1);
}

} // namespace

TShellLink::TShellLink()
{
    WindowState = TWindowState::wsNormal;
}

void TShellLink::Write()
{
    m_writeError.clear();
    const auto link = shelllink::createShellLinkObject();
    link->setArguments(Arguments);
    link->setDescription(Description);
    link->setHotkey(HotKey);
    if (!IconFile.empty())
        link->setIconLocation(IconFile, IconIndex);
    link->setPath(ProgramFile);
    link->setShowCmd(showCommandOf(WindowState));
    if (WorkingDirectory.empty())
        WorkingDirectory = workingFolderOf(ProgramFile);
    link->setWorkingDirectory(WorkingDirectory);
    m_writeError = link->save(LinkFile);
}

const std::string& TShellLink::WriteError() const
{
    return m_writeError;
}

void TShellLink::Read()
{
    const auto link = shelllink::createShellLinkObject();
    link->load(LinkFile);
    Arguments = fromBuffer(link->arguments());
    Description = fromBuffer(link->description());
    HotKey = link->hotkey();
    IconFile = fromBuffer(link->iconFile());
    IconIndex = link->iconIndex();
    ProgramFile = fromBuffer(link->path());
    switch (link->showCmd()) {
    case SW_SHOWNORMAL:
        WindowState = TWindowState::wsNormal;
        break;
    case SW_SHOWMAXIMIZED:
        WindowState = TWindowState::wsMaximized;
        break;
    case SW_MINIMIZE:
        WindowState = TWindowState::wsMinimized;
        break;
    default:
        break; // any other show command leaves the state as it was
    }
    WorkingDirectory = fromBuffer(link->workingDirectory());
}

} // namespace kestrun
