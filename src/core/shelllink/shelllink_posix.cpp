// The link object where the Windows shell has none: the fields kept in a link record, the file written and read
// in the Shell Link Binary File Format
#include "core/shelllink/ShellLinkObject.h"

#include "core/common/SystemError.h"
#include "core/platform/Paths.h"
#include "core/shelllink/LnkFormat.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace kestrun::shelllink {

namespace {

// Larger files are not shortcuts the shell would load either; the limit keeps a stray path from filling memory.
constexpr std::streamsize kMaxLinkFileSize = 16 * 1024 * 1024;

// Texts cross the shell's interface as NUL-terminated strings.
std::string asCString(const std::string& text)
{
    // When there is no NUL, find yields npos and substr takes the whole text; "ab\0cd" becomes
    // "ab".
    return text.substr(0, text.find('\0'));
}

// Keeps the link's fields in memory in m_record: the setters and load fill it, the getters and
// save read it, and only save and load touch the disk. Fields read through value_or can be unset
// as well as empty; the getters return an empty text for both.
class LnkFileObject final : public ShellLinkObject
{
public:
    void setArguments(const std::string& arguments) override
    {
        m_record.arguments = asCString(arguments);
    }
    void setDescription(const std::string& description) override
    {
        m_record.description = asCString(description);
    }
    void setHotkey(std::uint16_t hotKey) override
    {
        m_record.hotKey = hotKey;
    }
    void setIconLocation(const std::string& iconFile, std::uint32_t iconIndex) override
    {
        // TShellLink::Write skips this call when it has no icon file, so the location then stays
        // unset.
        m_record.iconLocation = asCString(iconFile);
        m_record.iconIndex = iconIndex;
    }
    void setPath(const std::string& programFile) override
    {
        m_record.targetPath = asCString(programFile);
    }
    void setShowCmd(std::uint32_t showCommand) override
    {
        m_record.showCommand = showCommand;
    }
    void setWorkingDirectory(const std::string& workingDirectory) override
    {
        m_record.workingDirectory = asCString(workingDirectory);
    }

    std::string save(const std::string& linkFile) override
    {
        const std::string native = platform::toNative(linkFile);
        if (native.empty())
            return systemErrorText(ENOENT);
        const std::string bytes = encodeLnk(m_record);
        // Cleared so that a failed fopen that sets no errno is reported as EACCES, not as some
        // earlier error.
        errno = 0;
        std::FILE* out = std::fopen(native.c_str(), "wb");
        if (!out)
            return systemErrorText(errno ? errno : EACCES);
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        // Kept before fclose, which may overwrite errno. fclose runs even after a short write, so
        // the handle is closed either way, and its own failure counts too, because buffered bytes
        // may be written only then.
        const int writeError = errno;
        if (std::fclose(out) != 0 || !written) {
            const int error = written ? errno : writeError;
            std::remove(native.c_str()); // no half-written shortcut is left behind
            return systemErrorText(error ? error : EIO);
        }
        return {};
    }

    void load(const std::string& linkFile) override
    {
        const std::string native = platform::toNative(linkFile);
        if (native.empty())
            return;
        std::ifstream in(native, std::ios::binary);
        if (!in)
            return;
        std::string bytes;
        // Room for one byte over the limit: a file that fills it is too large, which shows without
        // asking for its size.
        bytes.resize(static_cast<std::size_t>(kMaxLinkFileSize) + 1);
        in.read(bytes.data(), kMaxLinkFileSize + 1);
        // A file shorter than the buffer sets eofbit and failbit, which is the normal case, so
        // only badbit counts as a read error.
        if (in.bad() || in.gcount() > kMaxLinkFileSize)
            return;
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        // m_record is replaced only once the whole file has been decoded; every return above
        // leaves the old fields in place.
        if (auto record = decodeLnk(bytes))
            m_record = std::move(*record);
    }

    std::string arguments() const override
    {
        return m_record.arguments.value_or("");
    }
    std::string description() const override
    {
        return m_record.description.value_or("");
    }
    std::uint16_t hotkey() const override
    {
        return m_record.hotKey;
    }
    std::string iconFile() const override
    {
        return m_record.iconLocation.value_or("");
    }
    std::uint32_t iconIndex() const override
    {
        return m_record.iconIndex;
    }
    std::string path() const override
    {
        return m_record.targetPath;
    }
    std::uint32_t showCmd() const override
    {
        return m_record.showCommand;
    }
    std::string workingDirectory() const override
    {
        return m_record.workingDirectory.value_or("");
    }

private:
    LnkRecord m_record;
};

} // namespace

std::unique_ptr<ShellLinkObject> createShellLinkObject()
{
    // Each call gives an object with its own record, so nothing carries over from one Write or
    // Read to the next.
    return std::make_unique<LnkFileObject>();
}

} // namespace kestrun::shelllink
