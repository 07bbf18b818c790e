// Dialogs made in memory
#include "win32/DialogTemplate.h"

namespace kestrun::win32 {

std::vector<WORD> emptyDialogTemplate(const std::wstring& caption)
{
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
    dialog->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    words.push_back(0); // no menu
    words.push_back(0); // the standard dialog class
    words.insert(words.end(), caption.begin(), caption.end());
    words.push_back(0);
    words.push_back(8); // point size of the font, whose face follows
    const std::wstring face = L"MS Shell Dlg";
    words.insert(words.end(), face.begin(), face.end());
    words.push_back(0);
    return words;
}

HWND makeChild(HWND dialog, const wchar_t* type, const std::wstring& text, DWORD style, int id, HFONT font)
{
    HWND child = CreateWindowExW(0, type, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, dialog,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

SIZE wrappedTextSize(HWND dialog, HFONT font, const std::wstring& text, int width)
{
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box = {0, 0, width, 0};
    DrawTextW(dc, text.c_str(), -1, &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    return {box.right, box.bottom};
}

} // namespace kestrun::win32
