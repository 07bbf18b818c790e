// The link object on Windows: the shell's own CLSID_ShellLink through IShellLinkA and IPersistFile
#include "core/shelllink/ShellLinkObject.h"

#include "core/common/Exceptions.h"
#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"

#include <cstdio>
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlguid.h>
#include <shobjidl.h>

namespace kestrun::shelllink {

namespace {

// The shell copies at most this many characters, NUL included, into the caller's buffer.
constexpr int kBufferCharacters = 256;

// UTF-8 to the system code page that IShellLinkA works in, up to the first NUL.
std::string toAnsi(const std::string& text)
{
    return platform::narrow(platform::widen(text.substr(0, text.find('\0'))), platform::kAnsiCodePage);
}

std::string fromAnsi(const char* text)
{
    return platform::narrow(platform::widen(text, platform::kAnsiCodePage));
}

// The system's text for a failure code, without its closing line break; empty when it has none.
std::string systemText(HRESULT code)
{
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text = length > 0 && buffer ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return platform::narrow(text);
}

// "OLE error %.8x" with the code, for a failure the system has no text for.
std::string oleErrorText(HRESULT code)
{
    char digits[9] = {};
    std::snprintf(digits, sizeof digits, "%.8lX", static_cast<unsigned long>(code));
    std::string message = Translate("OLE error %.8x");
    const auto at = message.find("%.8x");
    if (at != std::string::npos)
        message.replace(at, 4, digits);
    return message;
}

[[noreturn]] void raiseOleError(HRESULT code)
{
    const std::string message = systemText(code);
    throw EOleError(message.empty() ? oleErrorText(code) : message);
}

// One reference to a COM interface, released on destruction.
template <typename Interface> class ComRef
{
public:
    ComRef() = default;
    ~ComRef()
    {
        if (m_pointer)
            m_pointer->Release();
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    Interface* operator->() const
    {
        return m_pointer;
    }
    Interface* get() const
    {
        return m_pointer;
    }
    void** out()
    {
        return reinterpret_cast<void**>(&m_pointer);
    }

private:
    Interface* m_pointer = nullptr;
};

class ShellObject final : public ShellLinkObject
{
public:
    ShellObject()
    {
        const HRESULT created = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                                 IID_IUnknown, m_object.out());
        if (FAILED(created))
            raiseOleError(created);
        if (FAILED(m_object->QueryInterface(IID_IShellLinkA, m_link.out())) ||
            FAILED(m_object->QueryInterface(IID_IPersistFile, m_file.out())))
            throw EOleError(Translate("Interface not supported"));
    }

    // The shell's results are not checked: a failed call leaves the link as it was, and saving or loading a
    // file that cannot be written or read goes unreported.
    void setArguments(const std::string& arguments) override
    {
        m_link->SetArguments(toAnsi(arguments).c_str());
    }
    void setDescription(const std::string& description) override
    {
        m_link->SetDescription(toAnsi(description).c_str());
    }
    void setHotkey(std::uint16_t hotKey) override
    {
        m_link->SetHotkey(hotKey);
    }
    void setIconLocation(const std::string& iconFile, std::uint32_t iconIndex) override
    {
        m_link->SetIconLocation(toAnsi(iconFile).c_str(), static_cast<int>(iconIndex));
    }
    void setPath(const std::string& programFile) override
    {
        m_link->SetPath(toAnsi(programFile).c_str());
    }
    void setShowCmd(std::uint32_t showCommand) override
    {
        m_link->SetShowCmd(static_cast<int>(showCommand));
    }
    void setWorkingDirectory(const std::string& workingDirectory) override
    {
        m_link->SetWorkingDirectory(toAnsi(workingDirectory).c_str());
    }
    std::string save(const std::string& linkFile) override
    {
        const HRESULT result = m_file->Save(platform::widen(linkFile.substr(0, linkFile.find('\0'))).c_str(), FALSE);
        if (SUCCEEDED(result))
            return {};
        const std::string text = systemText(result);
        return text.empty() ? oleErrorText(result) : text;
    }

    void load(const std::string& linkFile) override
    {
        m_file->Load(platform::widen(linkFile.substr(0, linkFile.find('\0'))).c_str(), STGM_READ);
    }
    std::string arguments() const override
    {
        return text([this](char* buffer) { m_link->GetArguments(buffer, kBufferCharacters); });
    }
    std::string description() const override
    {
        return text([this](char* buffer) { m_link->GetDescription(buffer, kBufferCharacters); });
    }
    std::uint16_t hotkey() const override
    {
        WORD hotKey = 0;
        m_link->GetHotkey(&hotKey);
        return hotKey;
    }
    std::string iconFile() const override
    {
        return text([this](char* buffer) {
            int index = 0;
            m_link->GetIconLocation(buffer, kBufferCharacters, &index);
        });
    }
    std::uint32_t iconIndex() const override
    {
        char buffer[kBufferCharacters] = {};
        int index = 0;
        m_link->GetIconLocation(buffer, kBufferCharacters, &index);
        return static_cast<std::uint32_t>(index);
    }
    std::string path() const override
    {
        return text([this](char* buffer) {
            WIN32_FIND_DATAA found{};
            m_link->GetPath(buffer, kBufferCharacters, &found, SLGP_UNCPRIORITY);
        });
    }
    std::uint32_t showCmd() const override
    {
        int showCommand = 0;
        m_link->GetShowCmd(&showCommand);
        return static_cast<std::uint32_t>(showCommand);
    }
    std::string workingDirectory() const override
    {
        return text([this](char* buffer) { m_link->GetWorkingDirectory(buffer, kBufferCharacters); });
    }

private:
    // A text the shell fills into a 256-character buffer, taken up to its first NUL.
    template <typename Fill> static std::string text(Fill fill)
    {
        char buffer[kBufferCharacters] = {};
        fill(buffer);
        buffer[kBufferCharacters - 1] = '\0';
        return fromAnsi(buffer);
    }

    // declared first, released last: the interfaces go before the object
    ComRef<IUnknown> m_object;
    ComRef<IShellLinkA> m_link;
    ComRef<IPersistFile> m_file;
};

} // namespace

std::unique_ptr<ShellLinkObject> createShellLinkObject()
{
    return std::make_unique<ShellObject>();
}

} // namespace kestrun::shelllink
