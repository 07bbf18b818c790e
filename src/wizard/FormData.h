// The wizard form as data: the window, its regions, the pages and every control with its 96-dpi place and text
#pragma once

#include <span>
#include <string_view>

namespace kestrun::wizard {

// The pages of the page container, in the order the wizard shows them; Abort is always the last.
enum Page { Start, Locatie, ProxySettings, InstallMain, Data, InstallData, Einde, Abort, PageCount };

// The name of the page at this position ("Start", ...), or "" outside the list.
const char* pageName(int page);

// A rectangle in pixels at 96 dots per inch. A width of 0 is a text of one line sized to its contents.
struct Rect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

enum class ControlKind {
    Heading,     // bold heading text
    Body,        // body text: wraps inside its box when it has a width
    Warning,     // body text in red
    Button,      // push button on the bottom panel
    CheckBox,    //
    Edit,        // one-line edit
    IntegerEdit, // right-aligned edit holding a signed 32-bit number (see IntegerText.h)
    DriveList,   // drop-down list of the fixed drives
    RadioButton, // the radio buttons of one page form one group
    FolderEdit,  // one-line edit with folder suggestions, drops and a browse button
    ProgressBar, //
};

enum class FontRole { Body, Heading };

// Where a control lies: on one of the pages, or on the bottom panel.
constexpr int kOnPanel = -1;

struct ControlData
{
    const char* name;
    ControlKind kind;
    int page;         // a Page, or kOnPanel
    Rect rect;        // relative to its page or to the panel
    const char* text; // caption or initial text, UTF-8; fixed, never looked up
    int tabOrder;     // place in the keyboard focus order, -1 when the control takes no focus
    bool checked;     // initial state of a check box or radio button
};

FontRole fontRole(ControlKind kind);

// The window and its three regions.
struct WindowData
{
    const char* caption;
    const char* applicationTitle; // what the desktop shows for the program, and the error box's caption
    int clientWidth;
    int clientHeight;
    Rect panel;     // the bottom panel holding the three buttons
    Rect strip;     // the plain white strip on the left
    Rect container; // the page container
    const char* fontFace;
    int bodyFontPixels;
    int headingFontPixels;
};

inline constexpr WindowData kWindow = {
    "Programma - Setup", "Kestrun 07 Setup", 535,      392, {0, 352, 535, 40},
    {0, 0, 129, 352},    {129, 0, 406, 352}, "Tahoma", 11,  13,
};

// Every control in creation order: the panel's buttons first, Finish before Next so that Next lies in front of
// it, then each page's texts and input controls.
std::span<const ControlData> formControls();

// The control of this name; throws std::out_of_range when there is none.
const ControlData& formControl(std::string_view name);

} // namespace kestrun::wizard
