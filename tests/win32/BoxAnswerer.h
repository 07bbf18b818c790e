// Answers the next modal box of this thread (the question or the error box) as a user would, recording it
#pragma once

#include <functional>
#include <string>
#include <windows.h>

namespace kestrun::test {

struct SeenWinBox
{
    bool shown = false;
    std::string caption;
    std::string text;
    std::string yes; // the question's buttons
    std::string no;
    int defaultId = 0; // the id of the default button, 0 when none
    bool topmost = false;
    int count = 0; // boxes seen
};

// While it lives, a hook on this thread sees the next dialog box that becomes active (with every set, each one),
// records it into seen and lets answer act on it (post a click or a key). Make it before the code that opens the box.
class BoxAnswerer
{
public:
    BoxAnswerer(SeenWinBox& seen, std::function<void(HWND box)> answer, bool every = false);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

private:
    HHOOK m_hook;
};

// Answers: a click on the button with this id, or a key pressed on the focused control.
void clickBoxButton(HWND box, int id);
void pressKey(HWND box, WPARAM key);

} // namespace kestrun::test
