// The list of fixed drives (InstallDrive): an owner-drawn drop-down list with the shell's icon and name per drive
#pragma once

#include <vector>
#include <windows.h>

namespace kestrun::win32 {

class DriveList
{
public:
    DriveList() = default;
    ~DriveList();
    DriveList(const DriveList&) = delete;
    DriveList& operator=(const DriveList&) = delete;

    // Fills the combo box (CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS) with the fixed drives in letter
    // order, and selects the current folder's drive when listed, else the first.
    void fill(HWND combo);
    // The upper-case letter of the selected drive, or 0 when the list is empty.
    char drive() const;
    // Selects the drive with this letter; nothing changes when it is not listed.
    void select(char letter);
    // Draws one entry: the drive's small icon 4 design pixels from the left, then its name.
    void draw(const DRAWITEMSTRUCT& item, int iconInset) const;

private:
    HWND m_combo = nullptr;
    std::vector<char> m_letters;
    std::vector<HICON> m_icons;
};

} // namespace kestrun::win32
