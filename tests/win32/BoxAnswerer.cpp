// Answers the next modal box of this thread
#include "BoxAnswerer.h"

#include "core/platform/WideText.h"

#include <cwchar>

namespace kestrun::test {

namespace {

struct Pending
{
    SeenWinBox* seen = nullptr;
    std::function<void(HWND)> answer;
    bool every = false;
};

thread_local Pending pending;

std::string textOf(HWND window)
{
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return platform::narrow(text);
}

// Records the box and answers it once it has finished its own initialisation and runs its modal loop.
void CALLBACK answerLater(HWND box, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(box, timer);
    if (!pending.seen)
        return;
    SeenWinBox& seen = *pending.seen;
    seen.shown = true;
    seen.caption = textOf(box);
    EnumChildWindows(
        box,
        [](HWND child, LPARAM text) {
            wchar_t type[32] = {};
            GetClassNameW(child, type, 32);
            if (_wcsicmp(type, L"Static") == 0 && GetWindowTextLengthW(child) > 0)
                *reinterpret_cast<std::string*>(text) = textOf(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen.text));
    seen.yes = GetDlgItem(box, IDYES) ? textOf(GetDlgItem(box, IDYES)) : "";
    seen.no = GetDlgItem(box, IDNO) ? textOf(GetDlgItem(box, IDNO)) : "";
    const LRESULT defaultButton = SendMessageW(box, DM_GETDEFID, 0, 0);
    seen.defaultId = HIWORD(defaultButton) == DC_HASDEFID ? LOWORD(defaultButton) : 0;
    seen.topmost = GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST;
    ++seen.count;
    const auto answer = pending.answer;
    if (!pending.every)
        pending = {};
    answer(box);
}

LRESULT CALLBACK watchActivation(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_ACTIVATE && pending.seen) {
        wchar_t type[32] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), type, 32);
        if (std::wstring(type) == L"#32770")
            SetTimer(reinterpret_cast<HWND>(wParam), 1, 10, answerLater);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

BoxAnswerer::BoxAnswerer(SeenWinBox& seen, std::function<void(HWND box)> answer, bool every)
    : m_hook(SetWindowsHookExW(WH_CBT, watchActivation, nullptr, GetCurrentThreadId()))
{
    pending = {&seen, std::move(answer), every};
}

BoxAnswerer::~BoxAnswerer()
{
    pending = {};
    UnhookWindowsHookEx(m_hook);
}

void clickBoxButton(HWND box, int id)
{
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
}

void pressKey(HWND box, WPARAM key)
{
    HWND focus = GetFocus();
    PostMessageW(focus && IsChild(box, focus) ? focus : box, WM_KEYDOWN, key, 0);
}

} // namespace kestrun::test
