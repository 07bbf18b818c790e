// The bottom panel of the wizard window
#include "win32/SpeedBar.h"

namespace kestrun::win32 {

namespace {

LRESULT CALLBACK speedBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(dc, &area, EDGE_ETCHED, BF_TOP); // a line in the shadow colour over one in the highlight colour
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

const wchar_t* speedBarClass()
{
    static const wchar_t* const name = [] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = speedBarProc;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.lpszClassName = L"KestrunSpeedBar";
        RegisterClassExW(&type);
        return type.lpszClassName;
    }();
    return name;
}

} // namespace kestrun::win32
