// The window at the monitor's scale: under Wine at 96, 120, 144 and 192 dots per inch (the prefix's LogPixels, read
// when a process starts, so each scale runs in a process of its own), and again after WM_DPICHANGED
#include "core/platform/WideText.h"
#include "win32/EditControls.h"
#include "win32/FormWindow.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace kestrun;
using wizard::ControlKind;

namespace {

const wchar_t* const kDesktopKey = L"Control Panel\\Desktop";
const char* const kChildVariable = "KESTRUN_DPI_CHILD";

// While it lives, the prefix's LogPixels can be set; the value found before comes back at the end.
class LogPixels
{
public:
    LogPixels()
    {
        DWORD size = sizeof m_old;
        m_had = RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &m_old, &size) ==
                ERROR_SUCCESS;
    }
    ~LogPixels()
    {
        if (m_had)
            set(m_old);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels");
    }
    LogPixels(const LogPixels&) = delete;
    LogPixels& operator=(const LogPixels&) = delete;

    static void set(DWORD dpi)
    {
        RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }

private:
    bool m_had = false;
    DWORD m_old = 96;
};

// Runs this test program's DpiChild tests in a new process that expects dpi; returns its exit code.
DWORD runChild(int dpi)
{
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring line = L"\"" + std::wstring(program) + L"\" --gtest_filter=DpiChild.* --gtest_color=no";
    SetEnvironmentVariableW(platform::widen(kChildVariable).c_str(), std::to_wstring(dpi).c_str());
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessW(program, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(platform::widen(kChildVariable).c_str(), nullptr);
    if (!started)
        return 1000;
    DWORD code = 1001;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 1002);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The place of a child window in its parent's client area.
RECT placeOf(HWND control)
{
    RECT place;
    GetWindowRect(control, &place);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&place), 2);
    return place;
}

int fontHeight(HWND control)
{
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight;
}

bool isText(ControlKind kind)
{
    return kind == ControlKind::Heading || kind == ControlKind::Body || kind == ControlKind::Warning;
}

// The client size and every control's place follow the design at dpi; every text shows whole inside its control,
// and every control lies inside the window.
void expectLaidOutAt(win32::FormWindow& window, int dpi)
{
    const auto scaled = [dpi](int design) { return MulDiv(design, dpi, 96); };
    RECT client;
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(client.right, scaled(wizard::kWindow.clientWidth));
    EXPECT_EQ(client.bottom, scaled(wizard::kWindow.clientHeight));
    for (const wizard::ControlData& data : wizard::formControls()) {
        SCOPED_TRACE(data.name);
        HWND control = window.control(data.name);
        const wizard::Rect origin = data.page == wizard::kOnPanel ? wizard::kWindow.panel : wizard::kWindow.container;
        const RECT place = placeOf(control);
        EXPECT_EQ(place.left, scaled(origin.left) + scaled(data.rect.left));
        EXPECT_EQ(place.top, scaled(origin.top) + scaled(data.rect.top));
        EXPECT_LE(place.right, client.right);
        EXPECT_LE(place.bottom, client.bottom);
        const int height = place.bottom - place.top;
        if (data.rect.width > 0) {
            const int browse = data.kind == ControlKind::FolderEdit ? height : 0;
            EXPECT_EQ(place.right - place.left + browse, scaled(data.rect.width));
        }
        if (data.rect.height > 0 && data.kind != ControlKind::DriveList) {
            EXPECT_EQ(height, scaled(data.rect.height));
        }
        EXPECT_EQ(fontHeight(control),
                  -scaled(wizard::fontRole(data.kind) == wizard::FontRole::Heading ? wizard::kWindow.headingFontPixels
                                                                                   : wizard::kWindow.bodyFontPixels));
        if (!isText(data.kind))
            continue;
        // the text as the control lays it out: wrapped into its width, or on one line
        const std::wstring text = platform::widen(win32::windowText(control));
        HDC dc = GetDC(control);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
        RECT needed = {0, 0, place.right - place.left, 0};
        DrawTextW(dc, text.c_str(), -1, &needed,
                  DT_CALCRECT | DT_NOPREFIX | (data.rect.width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(control, dc);
        EXPECT_LE(needed.right, place.right - place.left) << platform::narrow(text);
        EXPECT_LE(needed.bottom, height) << platform::narrow(text);
    }
}

} // namespace

TEST(Dpi, EveryScaleLaysTheWindowOutInProportion)
{
    if (std::getenv(kChildVariable))
        GTEST_SKIP() << "the scales' own processes run DpiChild only";
    const LogPixels restored;
    for (const int dpi : {96, 120, 144, 192}) {
        SCOPED_TRACE("dpi " + std::to_string(dpi));
        LogPixels::set(static_cast<DWORD>(dpi));
        EXPECT_EQ(runChild(dpi), 0u);
    }
}

TEST(DpiChild, TheWindowAtThisScaleAndAfterItChanges)
{
    const char* expected = std::getenv(kChildVariable);
    if (!expected)
        GTEST_SKIP() << "run by Dpi.EveryScaleLaysTheWindowOutInProportion";
    const int dpi = std::atoi(expected);
    auto window = std::make_unique<win32::FormWindow>();
    window->create(SW_SHOWNORMAL);
    EXPECT_EQ(win32::Scale::ofWindow(window->handle()).dpi(), dpi);
    {
        SCOPED_TRACE("at creation");
        expectLaidOutAt(*window, dpi);
    }
    // the window is moved to a monitor of another scale: the system suggests its new place and size
    const int other = dpi == 192 ? 120 : 192;
    RECT frame;
    GetWindowRect(window->handle(), &frame);
    RECT suggested = {0, 0, MulDiv(wizard::kWindow.clientWidth, other, 96),
                      MulDiv(wizard::kWindow.clientHeight, other, 96)};
    AdjustWindowRectEx(&suggested, static_cast<DWORD>(GetWindowLongPtrW(window->handle(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window->handle(), GWL_EXSTYLE)));
    OffsetRect(&suggested, frame.left - suggested.left, frame.top - suggested.top);
    SendMessageW(window->handle(), WM_DPICHANGED, MAKEWPARAM(other, other), reinterpret_cast<LPARAM>(&suggested));
    RECT moved;
    GetWindowRect(window->handle(), &moved);
    EXPECT_TRUE(EqualRect(&moved, &suggested));
    {
        SCOPED_TRACE("after WM_DPICHANGED to " + std::to_string(other));
        expectLaidOutAt(*window, other);
    }
}
