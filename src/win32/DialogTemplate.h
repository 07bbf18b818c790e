// Dialogs made in memory: a template without controls, whose controls are made when the dialog starts
#pragma once

#include <string>
#include <vector>
#include <windows.h>

namespace kestrun::win32 {

// A dialog template with a caption and the message font, and no controls: they are made at WM_INITDIALOG, where
// their sizes follow the text. Hand words.data() to DialogBoxIndirectParamW.
std::vector<WORD> emptyDialogTemplate(const std::wstring& caption);

// A visible child control of dialog with this type, text, style, id and font, at no size: the layout places it.
HWND makeChild(HWND dialog, const wchar_t* type, const std::wstring& text, DWORD style, int id, HFONT font);

// The size text takes in dialog with font, wrapped at words into at most width pixels.
SIZE wrappedTextSize(HWND dialog, HFONT font, const std::wstring& text, int width);

} // namespace kestrun::win32
