// The 96-dpi design scaled for the screen, and the window's fonts
#include "win32/Layout.h"

#include "core/platform/SystemFunction.h"

#include <cwchar>

namespace kestrun::win32 {

namespace {

int CALLBACK noteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool fontInstalled(const wchar_t* face)
{
    LOGFONTW wanted = {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    std::wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(screen, &wanted, noteFontFound, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

} // namespace

Scale::Scale(int dpi) : m_dpi(dpi > 0 ? dpi : 96)
{
}

Scale Scale::ofScreen()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return Scale(dpi);
}

Scale Scale::ofWindow(HWND window)
{
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = platform::systemFunction<DpiForWindow>(L"user32.dll", "GetDpiForWindow");
    const UINT dpi = dpiForWindow && window ? dpiForWindow(window) : 0;
    return dpi > 0 ? Scale(static_cast<int>(dpi)) : ofScreen();
}

int Scale::operator()(int designPixels) const
{
    return MulDiv(designPixels, m_dpi, 96);
}

RECT Scale::rect(const wizard::Rect& design) const
{
    const int left = (*this)(design.left);
    const int top = (*this)(design.top);
    return RECT{left, top, left + (*this)(design.width), top + (*this)(design.height)};
}

int Scale::dpi() const
{
    return m_dpi;
}

HFONT createWindowFont(const Scale& scale, int designPixels, bool bold)
{
    static const bool tahoma = fontInstalled(L"Tahoma");
    LOGFONTW font = {};
    if (tahoma) {
        std::wcscpy(font.lfFaceName, L"Tahoma");
    } else {
        NONCLIENTMETRICSW metrics = {};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        font = metrics.lfMessageFont;
    }
    font.lfHeight = -scale(designPixels); // the character height, without the internal leading
    font.lfWidth = 0;
    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfQuality = DEFAULT_QUALITY;
    return CreateFontIndirectW(&font);
}

RECT frameAround(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, const Scale& scale)
{
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = platform::systemFunction<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT frame = {0, 0, clientWidth, clientHeight};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(scale.dpi())))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    OffsetRect(&frame, -frame.left, -frame.top);
    return frame;
}

} // namespace kestrun::win32
