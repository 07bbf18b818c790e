// The desktop folder from the "Desktop" value of HKCU\...\Explorer\Shell Folders
#include "core/common/Exceptions.h"
#include "core/platform/DesktopFolder.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

using namespace kestrun;
using namespace kestrun::platform;

namespace {

constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Each test starts from a missing Shell Folders key; the prefix's own value comes back afterwards.
class ShellFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DWORD size = sizeof m_saved;
        m_hadValue = RegGetValueW(HKEY_CURRENT_USER, kKey, L"Desktop", RRF_RT_ANY | RRF_NOEXPAND, &m_savedType, m_saved,
                                  &size) == ERROR_SUCCESS;
        m_savedSize = size;
        RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
    }
    void TearDown() override
    {
        RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
        if (m_hadValue)
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop", m_savedType, m_saved, m_savedSize);
    }

    static void setValue(DWORD type, const void* data, DWORD size)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Desktop", type, data, size), ERROR_SUCCESS);
    }
    static void setText(DWORD type, const std::wstring& text)
    {
        setValue(type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static bool keyExists()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    bool m_hadValue = false;
    DWORD m_savedType = 0;
    BYTE m_saved[4096] = {};
    DWORD m_savedSize = 0;
};

} // namespace

TEST_F(ShellFolders, MissingKeyIsCreatedAndGivesTheEmptyText)
{
    ASSERT_FALSE(keyExists());
    const DesktopLookup lookup = desktopFolder();
    EXPECT_TRUE(lookup.keyOpened);
    EXPECT_EQ(lookup.folder, "");
    EXPECT_TRUE(keyExists());
}

TEST_F(ShellFolders, StringValuesAreTakenAsStored)
{
    const struct
    {
        DWORD type;
        std::wstring stored;
        std::string expected;
    } cases[] = {
        {REG_SZ, L"C:\\users\\ann\\Bureaublad", "C:\\users\\ann\\Bureaublad"},
        {REG_EXPAND_SZ, L"%USERPROFILE%\\Desktop", "%USERPROFILE%\\Desktop"},
        {REG_SZ, std::wstring(L"C:\\Desk\0C:\\after the NUL", 23), "C:\\Desk"},
        {REG_SZ, L"C:\\Gebruikers\\Zo\u00eb\\Bureaublad \u20ac", "C:\\Gebruikers\\Zo\xc3\xab\\Bureaublad \xe2\x82\xac"},
        {REG_SZ, L"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        setText(c.type, c.stored);
        const DesktopLookup lookup = desktopFolder();
        EXPECT_TRUE(lookup.keyOpened);
        EXPECT_EQ(lookup.folder, c.expected);
    }
}

TEST_F(ShellFolders, MissingOrEmptyValueGivesTheEmptyText)
{
    const std::wstring other = L"C:\\users\\ann\\Documents";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Personal", REG_SZ, other.c_str(),
                              static_cast<DWORD>((other.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    EXPECT_EQ(desktopFolder().folder, "") << "no Desktop value";
    setValue(REG_BINARY, "", 0);
    EXPECT_EQ(desktopFolder().folder, "") << "an empty value of any type";
}

TEST_F(ShellFolders, ValueOfAnotherTypeIsRefused)
{
    const DWORD number = 42;
    setValue(REG_DWORD, &number, sizeof number);
    try {
        desktopFolder();
        FAIL() << "a REG_DWORD value was accepted";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(error.message(), "Invalid data type for 'Desktop'");
    }
}
