// The two special edits of the wizard on Windows: the integer field and the folder field
#pragma once

#include <functional>
#include <string>
#include <windows.h>

namespace kestrun::win32 {

// The text of a window as UTF-8.
std::string windowText(HWND window);
void setWindowText(HWND window, const std::string& text);

// Makes edit follow the integer field's rules (wizard/IntegerText.h): refused typed characters are swallowed.
// The owner calls integerEditChanged on EN_CHANGE (a paste keeps what the field accepts) and integerEditLeft on
// EN_KILLFOCUS (the plain decimal value is shown).
void makeIntegerEdit(HWND edit);
void integerEditChanged(HWND edit);
void integerEditLeft(HWND edit);

// The folder field: folder suggestions from the shell while typing, and a dropped folder, or a dropped file's
// folder, put into the edit.
void makeFolderEdit(HWND edit);

// The folder dialog (the shell's newer style, with a button to make a folder), opened on start when that folder
// exists; returns the chosen folder, empty when the user cancelled. Texts are UTF-8.
using BrowseDialog = std::function<std::string(HWND owner, const std::string& start)>;
std::string browseForFolder(HWND owner, const std::string& start);

} // namespace kestrun::win32
