// The user's Internet settings in the registry, written as Windows writes them
#include "InternetSettings.h"

#include "core/platform/WideText.h"

namespace kestrun::test {

namespace {

const wchar_t* const kSettings = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const wchar_t* const kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The flags of DefaultConnectionSettings.
constexpr DWORD kDirect = 1, kManualProxy = 2, kAutoConfigUrl = 4;

void appendDword(std::vector<BYTE>& bytes, DWORD value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<BYTE>(value >> shift));
}

void appendText(std::vector<BYTE>& bytes, const std::string& text)
{
    appendDword(bytes, static_cast<DWORD>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

std::vector<BYTE> wideValue(const std::string& text)
{
    const std::wstring wide = platform::widen(text);
    const auto* bytes = reinterpret_cast<const BYTE*>(wide.c_str());
    return std::vector<BYTE>(bytes, bytes + (wide.size() + 1) * sizeof(wchar_t));
}

} // namespace

InternetSettings::InternetSettings(const std::string& proxy, const std::string& bypass,
                                   const std::string& autoConfigUrl)
{
    // DefaultConnectionSettings: version 0x46, a change counter, the flags, then proxy, bypass list and script
    // address each as a length and its characters, then fields this wizard does not read (left zero)
    std::vector<BYTE> connection;
    appendDword(connection, 0x46);
    appendDword(connection, 1);
    appendDword(connection,
                kDirect | (proxy.empty() ? 0 : kManualProxy) | (autoConfigUrl.empty() ? 0 : kAutoConfigUrl));
    appendText(connection, proxy);
    appendText(connection, bypass);
    appendText(connection, autoConfigUrl);
    connection.resize(connection.size() + 32, 0);
    std::vector<BYTE> enable;
    appendDword(enable, proxy.empty() ? 0 : 1);
    set(kSettings, L"ProxyEnable", REG_DWORD, enable);
    set(kSettings, L"ProxyServer", REG_SZ, wideValue(proxy));
    set(kSettings, L"ProxyOverride", REG_SZ, wideValue(bypass));
    if (!autoConfigUrl.empty())
        set(kSettings, L"AutoConfigURL", REG_SZ, wideValue(autoConfigUrl));
    set(kConnections, L"DefaultConnectionSettings", REG_BINARY, connection);
}

InternetSettings::~InternetSettings()
{
    for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, saved->key.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            continue;
        if (saved->existed)
            RegSetValueExW(key, saved->name.c_str(), 0, saved->type, saved->data.data(),
                           static_cast<DWORD>(saved->data.size()));
        else
            RegDeleteValueW(key, saved->name.c_str());
        RegCloseKey(key);
    }
}

void InternetSettings::set(const wchar_t* keyName, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    Saved saved;
    saved.key = keyName;
    saved.name = name;
    DWORD size = 0;
    if (RegQueryValueExW(key, name, nullptr, &saved.type, nullptr, &size) == ERROR_SUCCESS) {
        saved.existed = true;
        saved.data.resize(size);
        RegQueryValueExW(key, name, nullptr, &saved.type, saved.data.data(), &size);
    }
    m_saved.push_back(std::move(saved));
    RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

} // namespace kestrun::test
