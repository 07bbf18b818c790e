// The installed program's entry in the registry's Uninstall key, and the removal of the running program's file
#include "core/platform/UninstallEntry.h"

#include "core/platform/WideText.h"

#include <windows.h>

namespace kestrun::platform {

namespace {

const std::wstring kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string systemText(LSTATUS status)
{
    return "error " + std::to_string(static_cast<long>(status));
}

LSTATUS setText(HKEY key, const wchar_t* name, const std::string& value)
{
    const std::wstring wide = widen(value);
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                          static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

LSTATUS setNumber(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Every value of entry under root; the values of an earlier entry there are gone first.
LSTATUS writeUnder(HKEY root, const UninstallEntry& entry)
{
    const std::wstring path = kUninstallKey + widen(entry.key);
    const LSTATUS cleared = RegDeleteTreeW(root, path.c_str());
    if (cleared != ERROR_SUCCESS && cleared != ERROR_FILE_NOT_FOUND)
        return cleared;
    HKEY key = nullptr;
    LSTATUS status =
        RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS)
        return status;
    const struct
    {
        const wchar_t* name;
        const std::string& value;
    } texts[] = {
        {L"DisplayName", entry.displayName},
        {L"DisplayVersion", entry.displayVersion},
        {L"Publisher", entry.publisher},
        {L"InstallLocation", entry.installLocation},
        {L"DisplayIcon", entry.displayIcon},
        {L"InstallDate", entry.installDate},
        {L"UninstallString", entry.uninstallString},
        {L"QuietUninstallString", entry.quietUninstallString},
        {L"ModifyPath", entry.modifyPath},
    };
    for (const auto& text : texts)
        if (status == ERROR_SUCCESS && !text.value.empty())
            status = setText(key, text.name, text.value);
    if (status == ERROR_SUCCESS)
        status = setNumber(key, L"EstimatedSize", entry.estimatedSizeKiB);
    if (status == ERROR_SUCCESS && entry.noModify)
        status = setNumber(key, L"NoModify", 1);
    if (status == ERROR_SUCCESS && entry.noRepair)
        status = setNumber(key, L"NoRepair", 1);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        RegDeleteTreeW(root, path.c_str()); // no half entry stays listed
    return status;
}

bool removeUnder(HKEY root, const std::string& name)
{
    const LSTATUS status = RegDeleteTreeW(root, (kUninstallKey + widen(name)).c_str());
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace

EntryWriting writeUninstallEntry(const UninstallEntry& entry)
{
    const LSTATUS machine = writeUnder(HKEY_LOCAL_MACHINE, entry);
    if (machine == ERROR_SUCCESS) {
        removeUnder(HKEY_CURRENT_USER, entry.key); // listed once: an earlier run without the right left one there
        return {EntryScope::Machine, {}};
    }
    const LSTATUS user = writeUnder(HKEY_CURRENT_USER, entry);
    if (user == ERROR_SUCCESS)
        return {EntryScope::User, {}};
    return {EntryScope::None, "HKLM: " + systemText(machine) + ", HKCU: " + systemText(user)};
}

bool removeUninstallEntry(const std::string& key)
{
    const bool machine = removeUnder(HKEY_LOCAL_MACHINE, key);
    return removeUnder(HKEY_CURRENT_USER, key) && machine;
}

bool removeProgramFile(const std::string& nativePath)
{
    const std::wstring path = widen(nativePath);
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    // a running program's file cannot be deleted, but it can be renamed on its volume: it leaves its folder for the
    // temporary one and is removed at the next start
    std::wstring temporary(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
    std::wstring parked(MAX_PATH + 1, L'\0');
    if (length > 0 && length < temporary.size() && GetTempFileNameW(temporary.c_str(), L"kst", 0, parked.data())) {
        parked.resize(wcslen(parked.c_str()));
        if (MoveFileExW(path.c_str(), parked.c_str(), MOVEFILE_REPLACE_EXISTING)) {
            MoveFileExW(parked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return true;
        }
        DeleteFileW(parked.c_str());
    }
    // another volume: it stays until the next start, when the system removes it
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return false;
}

} // namespace kestrun::platform
