// The platform's shell link object behind TShellLink: the fields of one link and the loading and saving of its file
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kestrun::shelllink {

// The subset of the shell's link object (IShellLinkA + IPersistFile) that TShellLink uses. Texts are UTF-8.
// load reports nothing: a file that cannot be read leaves the object's state as it was.
class ShellLinkObject
{
public:
    virtual ~ShellLinkObject() = default;

    virtual void setArguments(const std::string& arguments) = 0;
    virtual void setDescription(const std::string& description) = 0;
    virtual void setHotkey(std::uint16_t hotKey) = 0;
    virtual void setIconLocation(const std::string& iconFile, std::uint32_t iconIndex) = 0;
    virtual void setPath(const std::string& programFile) = 0;
    virtual void setShowCmd(std::uint32_t showCommand) = 0;
    virtual void setWorkingDirectory(const std::string& workingDirectory) = 0;
    // Writes the link to linkFile (Windows form or native); the object does not adopt the file. Returns the
    // system's text for the failure when the file could not be written, else an empty text.
    virtual std::string save(const std::string& linkFile) = 0;

    // Replaces the object's fields with those of linkFile; leaves them as they were when it cannot be loaded.
    virtual void load(const std::string& linkFile) = 0;
    virtual std::string arguments() const = 0;
    virtual std::string description() const = 0;
    virtual std::uint16_t hotkey() const = 0;
    virtual std::string iconFile() const = 0;
    virtual std::uint32_t iconIndex() const = 0;
    virtual std::string path() const = 0;
    virtual std::uint32_t showCmd() const = 0;
    virtual std::string workingDirectory() const = 0;
};

// A new, empty link object of this platform. Throws EOleError when the platform cannot provide one.
std::unique_ptr<ShellLinkObject> createShellLinkObject();

} // namespace kestrun::shelllink
