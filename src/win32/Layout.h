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

    int operator()(int designPixels) const;
    RECT rect(const wizard::Rect& design) const;
    int dpi() const;

private:
    int m_dpi;
};

// The window font at this character height in design pixels (11 for the body, 13 bold for headings): Tahoma when
// the system has it, else the face of the system's message font.
HFONT createWindowFont(const Scale& scale, int designPixels, bool bold);

} // namespace kestrun::win32
