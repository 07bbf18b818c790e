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

bool existsUnder(HKEY root, const std::string& name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, (kUninstallKey + widen(name)).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The names removeProgramFile parks a program's file under begin with this.
const wchar_t* const kParkedPrefix = L"kestrun-parked-";

// The temporary folder with its closing "\"; empty when the system names none.
std::wstring temporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length >= folder.size())
        return {};
    folder.resize(length);
    return folder;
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
    // one folder, one entry: beside one for the whole machine that this run may not rewrite, none for the user
    if (existsUnder(HKEY_LOCAL_MACHINE, entry.key))
        return {EntryScope::None,
                "HKLM: " + systemText(machine) + ", where the entry stays as an earlier run wrote it"};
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
    const std::wstring temporary = temporaryFolder();
    if (!temporary.empty()) {
        const std::wstring parked = temporary + kParkedPrefix + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                    std::to_wstring(GetTickCount64()) + L".tmp";
        if (MoveFileExW(path.c_str(), parked.c_str(), 0)) {
            // without the right to ask for it, removeParkedProgramFiles of a later run takes it away
            MoveFileExW(parked.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return true;
        }
    }
    // another volume: it stays until the next start, when the system removes it
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return false;
}

void removeParkedProgramFiles()
{
    const std::wstring temporary = temporaryFolder();
    if (temporary.empty())
        return;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((temporary + kParkedPrefix + L"*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileW((temporary + found.cFileName).c_str()); // a copy still running stays, for a later run
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace kestrun::platform
