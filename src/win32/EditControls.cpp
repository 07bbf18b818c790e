// The two special edits of the wizard on Windows
#include "win32/EditControls.h"

#include "core/platform/WideText.h"
#include "wizard/IntegerText.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace kestrun::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 1;

LRESULT CALLBACK integerEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_CHAR && wParam >= 0x20 && wParam != 0x7F) {
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const char typed = wParam < 0x80 ? static_cast<char>(wParam) : '\0';
        if (!wizard::integerAcceptsTyped(windowText(edit), start, end - start, typed))
            return 0; // refused: nothing is inserted
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK folderEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_DROPFILES) {
        auto* drop = reinterpret_cast<HDROP>(wParam);
        wchar_t path[MAX_PATH] = {};
        if (DragQueryFileW(drop, 0, path, MAX_PATH) > 0) {
            const DWORD attributes = GetFileAttributesW(path);
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                PathRemoveFileSpecW(path); // a dropped file gives the folder that holds it
            SetWindowTextW(edit, path);
        }
        DragFinish(drop);
        return 0;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM, LPARAM start)
{
    if (message == BFFM_INITIALIZED && start)
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

} // namespace

std::string windowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::narrow(text);
}

void setWindowText(HWND window, const std::string& text)
{
    SetWindowTextW(window, platform::widen(text).c_str());
}

void makeIntegerEdit(HWND edit)
{
    SetWindowSubclass(edit, integerEditProc, kSubclassId, 0);
}

void integerEditChanged(HWND edit)
{
    const std::string text = windowText(edit);
    const std::string kept = wizard::integerKeepAccepted(text);
    if (kept == text)
        return;
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    setWindowText(edit, kept);
    const auto caret = static_cast<WPARAM>(std::min<std::size_t>(end, kept.size()));
    SendMessageW(edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
}

void integerEditLeft(HWND edit)
{
    const std::string shown = wizard::integerFocusOutText(windowText(edit));
    if (shown != windowText(edit))
        setWindowText(edit, shown);
}

void makeFolderEdit(HWND edit)
{
    SHAutoComplete(edit, SHACF_FILESYS_DIRS);
    DragAcceptFiles(edit, TRUE);
    SetWindowSubclass(edit, folderEditProc, kSubclassId, 0);
}

std::string browseForFolder(HWND owner, const std::string& start)
{
    const std::wstring startFolder = platform::widen(start);
    const DWORD attributes = start.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(startFolder.c_str());
    const bool startExists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    BROWSEINFOW browse = {};
    browse.hwndOwner = owner;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = browseCallback;
    browse.lParam = startExists ? reinterpret_cast<LPARAM>(startFolder.c_str()) : 0;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (!chosen)
        return {};
    wchar_t path[MAX_PATH] = {};
    const bool named = SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
    return named ? platform::narrow(path) : std::string();
}

} // namespace kestrun::win32
