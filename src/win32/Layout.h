// The 96-dpi design scaled for the screen, and the window's fonts
#pragma once

#include "wizard/FormData.h"

#include <windows.h>

namespace kestrun::win32 {

// Scales design pixels (96 dots per inch) to the screen's dots per inch.
class Scale
{
public:
    explicit Scale(int dpi);
    // The screen's dots per inch (the whole program declares itself DPI aware).
    static Scale ofScreen();
    // The dots per inch of the monitor the window lies on (the program is per-monitor aware), where the system
    // tells them per window; else the screen's.
    static Scale ofWindow(HWND window);

    int operator()(int designPixels) const;
    RECT rect(const wizard::Rect& design) const;
    int dpi() const;

private:
    int m_dpi;
};

// The window font at this character height in design pixels (11 for the body, 13 bold for headings): Tahoma when
// the system has it, else the face of the system's message font.
HFONT createWindowFont(const Scale& scale, int designPixels, bool bold);

// The window rectangle, at the origin, around a client area of clientWidth x clientHeight pixels at the scale's dots
// per inch (the frame's own metrics at that scale where the system can tell them).
RECT frameAround(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, const Scale& scale);

} // namespace kestrun::win32
