// The window font: Tahoma 8 pt (11 pixels), and the 10 pt bold heading font
#pragma once

#include <QFont>

namespace kestrun::ui {

// Tahoma at 11 pixels when available (Wine's Tahoma is loaded from its folder), else the system sans.
QFont windowFont();
// The heading font: the window font at 13 pixels, bold.
QFont headingFont();

} // namespace kestrun::ui
