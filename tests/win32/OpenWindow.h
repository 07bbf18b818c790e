// A wizard window for one test, made and shown at once
#pragma once

#include "win32/FormWindow.h"

#include <memory>

namespace kestrun::test {

// Closing the window ends the program's message loop with a quit message; the window of a test leaves none behind
// for the boxes of the next one.
class OpenWindow
{
public:
    OpenWindow() : m_window(std::make_unique<win32::FormWindow>())
    {
        m_window->create(SW_SHOWNORMAL);
    }
    ~OpenWindow()
    {
        m_window.reset();
        MSG quit;
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            ;
    }
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;
    win32::FormWindow* operator->() const
    {
        return m_window.get();
    }

private:
    std::unique_ptr<win32::FormWindow> m_window;
};

} // namespace kestrun::test
