// The user's Internet settings in the registry, written as Windows writes them, and put back as they were
#pragma once

#include <string>
#include <vector>
#include <windows.h>

namespace kestrun::test {

// While it lives, the current user's proxy settings are the given ones: ProxyEnable, ProxyServer and ProxyOverride
// under "Internet Settings", and the binary DefaultConnectionSettings under its "Connections" key (the one value
// Wine's WinHTTP reads); an autoConfigUrl turns the auto-config script on. The values found before come back at
// the end.
class InternetSettings
{
public:
    InternetSettings(const std::string& proxy, const std::string& bypass, const std::string& autoConfigUrl = {});
    ~InternetSettings();
    InternetSettings(const InternetSettings&) = delete;
    InternetSettings& operator=(const InternetSettings&) = delete;

private:
    struct Saved
    {
        std::wstring key;
        std::wstring name;
        bool existed = false;
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    void set(const wchar_t* key, const wchar_t* name, DWORD type, const std::vector<BYTE>& data);

    std::vector<Saved> m_saved;
};

} // namespace kestrun::test
