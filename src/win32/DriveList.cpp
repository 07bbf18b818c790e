// The list of fixed drives
#include "win32/DriveList.h"

#include "core/platform/Drives.h"
#include "core/platform/WideText.h"
#include "wizard/DriveChoice.h"

#include <cctype>
#include <shellapi.h>

namespace kestrun::win32 {

DriveList::~DriveList()
{
    for (HICON icon : m_icons)
        if (icon)
            DestroyIcon(icon);
}

void DriveList::fill(HWND combo)
{
    m_combo = combo;
    const std::vector<platform::Drive> drives = platform::fixedDrives();
    for (const platform::Drive& drive : drives) {
        const std::wstring root = platform::widen(drive.root);
        SHFILEINFOW info = {};
        SHGetFileInfoW(root.c_str(), 0, &info, sizeof info, SHGFI_ICON | SHGFI_SMALLICON | SHGFI_DISPLAYNAME);
        const std::wstring name = info.szDisplayName[0] ? info.szDisplayName : root;
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        m_letters.push_back(drive.letter);
        m_icons.push_back(info.hIcon);
    }
    select(wizard::initialDrive(drives, platform::currentDriveLetter()));
}

char DriveList::drive() const
{
    const LRESULT index = SendMessageW(m_combo, CB_GETCURSEL, 0, 0);
    return index >= 0 && static_cast<std::size_t>(index) < m_letters.size() ? m_letters[static_cast<std::size_t>(index)]
                                                                            : 0;
}

void DriveList::select(char letter)
{
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (std::size_t index = 0; index < m_letters.size(); ++index)
        if (m_letters[index] == upper)
            SendMessageW(m_combo, CB_SETCURSEL, index, 0);
}

void DriveList::draw(const DRAWITEMSTRUCT& item, int iconInset) const
{
    const bool selected = item.itemState & ODS_SELECTED;
    FillRect(item.hDC, &item.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    if (item.itemID == static_cast<UINT>(-1) || item.itemID >= m_letters.size())
        return;
    const int height = item.rcItem.bottom - item.rcItem.top;
    const int iconSize = GetSystemMetrics(SM_CXSMICON);
    const int left = item.rcItem.left + iconInset;
    if (HICON icon = m_icons[item.itemID])
        DrawIconEx(item.hDC, left, item.rcItem.top + (height - iconSize) / 2, icon, iconSize, iconSize, 0, nullptr,
                   DI_NORMAL);
    wchar_t name[MAX_PATH] = {};
    SendMessageW(item.hwndItem, CB_GETLBTEXT, item.itemID, reinterpret_cast<LPARAM>(name));
    RECT text = item.rcItem;
    text.left = left + iconSize + iconInset;
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    DrawTextW(item.hDC, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(item.hDC, &item.rcItem);
}

} // namespace kestrun::win32
