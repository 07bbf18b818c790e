// The desktop folder on Windows: the "Desktop" value of the user's Shell Folders key
#include "core/platform/DesktopFolder.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"

#include <vector>
#include <windows.h>

namespace kestrun::platform {

namespace {

constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr wchar_t kDesktopValue[] = L"Desktop";
constexpr char kDesktopName[] = "Desktop";

class RegistryKey
{
public:
    explicit RegistryKey(HKEY key) : m_key(key)
    {
    }
    ~RegistryKey()
    {
        RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const
    {
        return m_key;
    }

private:
    HKEY m_key;
};

// The string value as stored, up to its first NUL: a missing or empty value gives the empty text, a value of a
// type other than REG_SZ / REG_EXPAND_SZ or one that cannot be read raises ERegistryException.
std::string readString(HKEY key, const wchar_t* name, const char* nameText)
{
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || size == 0)
        return {};
    // room for a terminating NUL the stored data may lack
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 2, L'\0');
    DWORD read = size;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read) != ERROR_SUCCESS)
        throw ERegistryException(formatString(Translate("Failed to get data for '%s'"), nameText));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(formatString(Translate("Invalid data type for '%s'"), nameText));
    std::size_t length = 0;
    const std::size_t characters = read / sizeof(wchar_t);
    while (length < characters && buffer[length] != L'\0')
        ++length;
    return narrow(std::wstring_view(buffer.data(), length));
}

} // namespace

DesktopLookup desktopFolder()
{
    HKEY opened = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &opened, nullptr) != ERROR_SUCCESS)
        return {};
    const RegistryKey key(opened);
    return DesktopLookup{true, readString(key.get(), kDesktopValue, kDesktopName)};
}

} // namespace kestrun::platform
