// The Win32 view of the wizard form
#include "win32/FormWindow.h"

#include "core/platform/WideText.h"
#include "win32/Dialogs.h"
#include "win32/ProxyLoginDialog.h"
#include "win32/SpeedBar.h"

#include <commctrl.h>
#include <utility>

namespace kestrun::win32 {

using wizard::ControlKind;
using wizard::kWindow;

namespace {

constexpr int kFirstControlId = 1000; // above IDOK and IDCANCEL, which the dialog manager sends for Enter and Escape
constexpr int kBrowseId = 999;
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
constexpr int kDropDownHeight = 160; // the drive list's open list, in design pixels
constexpr UINT kAfterShown = WM_APP + 1;  // runs the work given to afterShown

const wchar_t* formClass(WNDPROC windowProcedure)
{
    static const wchar_t* const name = [windowProcedure] {
        WNDCLASSEXW type = {};
        type.cbSize = sizeof type;
        type.lpfnWndProc = windowProcedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        type.lpszClassName = L"KestrunSetupForm";
        RegisterClassExW(&type);
        return type.lpszClassName;
    }();
    return name;
}

bool isInput(ControlKind kind)
{
    return kind != ControlKind::Heading && kind != ControlKind::Body && kind != ControlKind::Warning;
}

} // namespace

FormWindow::FormWindow() : m_scale(Scale::ofScreen()), m_form(*this)
{
}

FormWindow::~FormWindow()
{
    if (m_window)
        DestroyWindow(m_window);
    DeleteObject(m_bodyFont);
    DeleteObject(m_headingFont);
    DeleteObject(m_white);
}

void FormWindow::create(int showCommand)
{
    m_white = CreateSolidBrush(RGB(255, 255, 255));
    // made at the screen's scale where it will stand; its own monitor's scale, where another, follows at once
    const RECT place = centredFrame();
    m_window = CreateWindowExW(kWindowExStyle, formClass(windowProc), platform::widen(kWindow.caption).c_str(),
                               kWindowStyle, place.left, place.top, place.right - place.left, place.bottom - place.top,
                               nullptr, nullptr, GetModuleHandleW(nullptr), this);
    createControls();
    applyScale(Scale::ofWindow(m_window), nullptr);
    m_form.FormCreate();
    ShowWindow(m_window, showCommand);
    UpdateWindow(m_window);
}

void FormWindow::afterShown(std::function<void()> work)
{
    m_afterShown = std::move(work);
    PostMessageW(m_window, kAfterShown, 0, 0);
}

RECT FormWindow::centredFrame() const
{
    RECT place =
        frameAround(m_scale(kWindow.clientWidth), m_scale(kWindow.clientHeight), kWindowStyle, kWindowExStyle, m_scale);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    OffsetRect(&place, work.left + (work.right - work.left - place.right) / 2,
               work.top + (work.bottom - work.top - place.bottom) / 2);
    return place;
}

void FormWindow::applyScale(const Scale& scale, const RECT* suggested)
{
    m_scale = scale;
    const HFONT oldBody = m_bodyFont, oldHeading = m_headingFont;
    m_bodyFont = createWindowFont(m_scale, kWindow.bodyFontPixels, false);
    m_headingFont = createWindowFont(m_scale, kWindow.headingFontPixels, true);
    // where the system moves the window to a monitor of another scale, it suggests the place
    const RECT place = suggested ? *suggested : centredFrame();
    SetWindowPos(m_window, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    layOutControls();
    DeleteObject(oldBody);
    DeleteObject(oldHeading);
    InvalidateRect(m_window, nullptr, TRUE);
}

void FormWindow::createControls()
{
    const auto controls = wizard::formControls();
    m_controls.assign(controls.size(), nullptr);
    // the dialog manager walks the controls in the order they were made: the panel's buttons in their focus order
    // first (Next made before Finish lies in front of it), then each page's input controls, then the texts
    for (int order = 0; order < 3; ++order)
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].page == wizard::kOnPanel && controls[i].tabOrder == order)
                m_controls[i] = createControl(controls[i], kFirstControlId + static_cast<int>(i));
    m_panel = CreateWindowExW(0, speedBarClass(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_window,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    for (bool inputs : {true, false})
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i].page != wizard::kOnPanel && isInput(controls[i].kind) == inputs)
                m_controls[i] = createControl(controls[i], kFirstControlId + static_cast<int>(i));
}

HWND FormWindow::createControl(const wizard::ControlData& data, int id)
{
    const wchar_t* type = L"STATIC";
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (data.page == wizard::kOnPanel ? WS_VISIBLE : 0);
    DWORD exStyle = 0;
    switch (data.kind) {
    case ControlKind::Heading:
    case ControlKind::Body:
    case ControlKind::Warning:
        style |= SS_NOPREFIX | (data.rect.width > 0 ? SS_LEFT : SS_LEFTNOWORDWRAP);
        break;
    case ControlKind::Button:
        type = L"BUTTON", style |= BS_PUSHBUTTON;
        if (std::string_view(data.name) != "btFINISH") // covered by Next: no focus for a button the user cannot see
            style |= WS_TABSTOP;
        break;
    case ControlKind::CheckBox:
        type = L"BUTTON", style |= BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP;
        break;
    case ControlKind::RadioButton:
        type = L"BUTTON", style |= BS_AUTORADIOBUTTON;
        if (data.checked) // the first of the page's group: where Tab enters it
            style |= WS_GROUP | WS_TABSTOP;
        break;
    case ControlKind::Edit:
    case ControlKind::IntegerEdit:
    case ControlKind::FolderEdit:
        type = L"EDIT", style |= WS_TABSTOP | WS_GROUP | ES_AUTOHSCROLL, exStyle = WS_EX_CLIENTEDGE;
        if (data.kind == ControlKind::IntegerEdit)
            style |= ES_RIGHT;
        break;
    case ControlKind::DriveList:
        type = WC_COMBOBOXW,
        style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP | WS_GROUP;
        break;
    case ControlKind::ProgressBar:
        type = PROGRESS_CLASSW;
        break;
    }
    HWND control =
        CreateWindowExW(exStyle, type, platform::widen(data.text).c_str(), style, 0, 0, 0, 0, m_window,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    switch (data.kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        SendMessageW(control, BM_SETCHECK, data.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case ControlKind::IntegerEdit:
        makeIntegerEdit(control);
        break;
    case ControlKind::FolderEdit:
        makeFolderEdit(control);
        m_browse = CreateWindowExW(0, L"BUTTON", L"...", WS_CHILD | WS_CLIPSIBLINGS | BS_PUSHBUTTON, 0, 0, 0, 0,
                                   m_window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBrowseId)),
                                   GetModuleHandleW(nullptr), nullptr);
        break;
    case ControlKind::DriveList:
        m_drives.fill(control);
        break;
    case ControlKind::ProgressBar:
        SendMessageW(control, PBM_SETRANGE32, 0, 100);
        break;
    default:
        break;
    }
    return control;
}

void FormWindow::layOutControls()
{
    const RECT panel = m_scale.rect(kWindow.panel);
    MoveWindow(m_panel, panel.left, panel.top, panel.right - panel.left, panel.bottom - panel.top, TRUE);
    const auto controls = wizard::formControls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        placeControl(controls[i], m_controls[i]);
}

void FormWindow::placeControl(const wizard::ControlData& data, HWND control)
{
    RECT place = m_scale.rect(data.rect);
    const RECT origin = m_scale.rect(data.page == wizard::kOnPanel ? kWindow.panel : kWindow.container);
    OffsetRect(&place, origin.left, origin.top);
    int width = place.right - place.left, height = place.bottom - place.top;
    HFONT font = wizard::fontRole(data.kind) == wizard::FontRole::Heading ? m_headingFont : m_bodyFont;
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    switch (data.kind) {
    case ControlKind::Heading:
    case ControlKind::Body:
    case ControlKind::Warning:
        if (data.rect.width == 0) { // one line sized to its text
            const std::wstring text = platform::widen(windowText(control));
            HDC dc = GetDC(m_window);
            HGDIOBJ old = SelectObject(dc, font);
            SIZE size = {};
            GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
            SelectObject(dc, old);
            ReleaseDC(m_window, dc);
            width = size.cx, height = size.cy;
        }
        break;
    case ControlKind::FolderEdit:
        width -= height; // the browse button takes the right end
        MoveWindow(m_browse, place.left + width, place.top, height, height, TRUE);
        SendMessageW(m_browse, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        break;
    case ControlKind::DriveList:
        height += m_scale(kDropDownHeight);
        SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), m_scale(16));
        SendMessageW(control, CB_SETITEMHEIGHT, 0, m_scale(16));
        break;
    default:
        break;
    }
    MoveWindow(control, place.left, place.top, width, height, TRUE);
}

HWND FormWindow::handle() const
{
    return m_window;
}

wizard::TfrmMain& FormWindow::form()
{
    return m_form;
}

HWND FormWindow::control(std::string_view name) const
{
    const auto controls = wizard::formControls();
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (name == controls[i].name)
            return m_controls[i];
    return nullptr;
}

HWND FormWindow::browseButton() const
{
    return m_browse;
}

HWND FormWindow::button(wizard::Button which) const
{
    switch (which) {
    case wizard::Button::Cancel:
        return control("btCANCEL");
    case wizard::Button::Finish:
        return control("btFINISH");
    case wizard::Button::Next:
        break;
    }
    return control("btNEXT");
}

LRESULT CALLBACK FormWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) { // the object travels with the window from its creation on
        auto* created = static_cast<FormWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* self = reinterpret_cast<FormWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY)
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (self && self->onMessage(message, wParam, lParam))
        return self->m_result;
    return DefWindowProcW(window, message, wParam, lParam);
}

bool FormWindow::onMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    m_result = 0;
    switch (message) {
    case WM_COMMAND:
        onCommand(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_CTLCOLORSTATIC: {
        // the pages' texts, check box and radio buttons lie on the white window; one text is red
        auto* dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, reinterpret_cast<HWND>(lParam) == control("Label23") ? RGB(255, 0, 0)
                                                                              : GetSysColor(COLOR_WINDOWTEXT));
        m_result = reinterpret_cast<LRESULT>(m_white);
        return true;
    }
    case WM_DPICHANGED:
        // moved to a monitor of another scale, or the scale changed: the suggested place, the layout made again
        applyScale(Scale(HIWORD(wParam)), reinterpret_cast<const RECT*>(lParam));
        return true;
    case WM_MEASUREITEM:
        reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = static_cast<UINT>(m_scale(16));
        m_result = TRUE;
        return true;
    case WM_DRAWITEM:
        m_drives.draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), m_scale(4));
        m_result = TRUE;
        return true;
    case WM_SETCURSOR:
        if (!m_busy)
            return false;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        m_result = TRUE;
        return true;
    case WM_ACTIVATE:
        // as a dialog does: the control that had the focus gets it back when the window is active again
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            m_lastFocus = focus && IsChild(m_window, focus) ? focus : m_lastFocus;
        } else {
            restoreFocus();
        }
        return true;
    case kAfterShown:
        if (auto work = std::exchange(m_afterShown, nullptr))
            work();
        return true;
    case WM_CLOSE:
        if (m_form.FormCloseQuery())
            DestroyWindow(m_window);
        return true;
    case WM_DESTROY:
        m_window = nullptr;
        PostQuitMessage(0);
        return true;
    default:
        return false;
    }
}

void FormWindow::restoreFocus()
{
    HWND focus = m_lastFocus;
    if (!focus || !IsWindow(focus) || !IsWindowVisible(focus) || !IsWindowEnabled(focus))
        focus = button(m_form.buttonInFront());
    SetFocus(focus);
}

void FormWindow::onCommand(int id, int code)
{
    if (id == IDOK) { // Enter activates the focused button, and no other
        HWND focus = GetFocus();
        for (const char* name : {"btCANCEL", "btNEXT", "btFINISH"})
            if (focus && focus == control(name))
                SendMessageW(focus, BM_CLICK, 0, 0);
        return;
    }
    if (id == kBrowseId && code == BN_CLICKED) {
        HWND edit = control("GegevensLocatie");
        const std::string chosen = browseDialog(m_window, windowText(edit));
        if (!chosen.empty())
            setWindowText(edit, chosen);
        return;
    }
    const int index = id - kFirstControlId;
    const auto controls = wizard::formControls();
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
        return; // IDCANCEL: Escape activates nothing
    const std::string_view name = controls[static_cast<std::size_t>(index)].name;
    if (code == BN_CLICKED && name == "btNEXT")
        m_form.btNEXTClick();
    else if (code == BN_CLICKED && name == "btCANCEL")
        m_form.btCANCELClick();
    else if (code == BN_CLICKED && name == "btFINISH")
        m_form.btFINISHClick();
    else if (code == EN_CHANGE && name == "PROXY_POORT")
        integerEditChanged(control(name));
    else if (code == EN_KILLFOCUS && name == "PROXY_POORT")
        integerEditLeft(control(name));
}

void FormWindow::showPage(wizard::Page page)
{
    const auto controls = wizard::formControls();
    HWND focus = GetFocus();
    bool focusHidden = false;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        if (controls[i].page == wizard::kOnPanel)
            continue;
        const bool shown = controls[i].page == page;
        ShowWindow(m_controls[i], shown ? SW_SHOWNA : SW_HIDE);
        focusHidden = focusHidden || (!shown && m_controls[i] == focus);
    }
    ShowWindow(m_browse, page == wizard::Data ? SW_SHOWNA : SW_HIDE);
    if (focusHidden)
        SetFocus(control("btNEXT"));
}

void FormWindow::setButtonEnabled(wizard::Button which, bool enabled)
{
    EnableWindow(button(which), enabled);
    // Next is enabled again only when a step is over: the focus goes to the button in front, whatever had it before
    // (the control saved when the user last left the window may be Next, covered by now). A window that is not active
    // gives it the focus when it is active again.
    if (!enabled || which != wizard::Button::Next || !m_window)
        return;
    m_lastFocus = button(m_form.buttonInFront());
    if (GetActiveWindow() == m_window)
        SetFocus(m_lastFocus);
}

void FormWindow::bringToFront(wizard::Button which)
{
    HWND front = button(which);
    HWND covered = button(which == wizard::Button::Finish ? wizard::Button::Next : wizard::Button::Finish);
    // placed right after Cancel: in front of the other button, and before it in the focus order; the covered
    // button takes no focus
    SetWindowPos(front, control("btCANCEL"), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongPtrW(front, GWL_STYLE, GetWindowLongPtrW(front, GWL_STYLE) | WS_TABSTOP);
    SetWindowLongPtrW(covered, GWL_STYLE, GetWindowLongPtrW(covered, GWL_STYLE) & ~WS_TABSTOP);
    if (GetFocus() == covered)
        SetFocus(front);
    InvalidateRect(front, nullptr, TRUE);
}

void FormWindow::hideButton(wizard::Button which)
{
    ShowWindow(button(which), SW_HIDE);
}

void FormWindow::setBusyCursor(bool busy)
{
    m_busy = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

void FormWindow::setBar(int maximum, int position)
{
    HWND bar = control("ProgressBar");
    SendMessageW(bar, PBM_SETRANGE32, 0, maximum);
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void FormWindow::selectDrive(char letter)
{
    m_drives.select(letter);
}

wizard::FormFields FormWindow::readFields()
{
    wizard::FormFields fields;
    fields.drive = m_drives.drive();
    fields.proxyUse = SendMessageW(control("PROXY_USE"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    fields.proxyServer = windowText(control("PROXY_SERVER"));
    fields.proxyPortText = windowText(control("PROXY_POORT"));
    fields.installData = SendMessageW(control("rbSERVER"), BM_GETCHECK, 0, 0) == BST_CHECKED;
    fields.dataFolder = windowText(control("GegevensLocatie"));
    return fields;
}

void FormWindow::setDataFolder(const std::string& folder)
{
    setWindowText(control("GegevensLocatie"), folder);
}

bool FormWindow::askConfirmation(const std::string& question)
{
    return AskConfirmation(m_window, question);
}

void FormWindow::showErrorMessage(const std::string& text)
{
    ShowErrorMessage(m_window, text);
}

void FormWindow::showOutcome(const std::string& text)
{
    ShowPlainMessage(kWindow.applicationTitle, text);
}

bool FormWindow::askDataReplacement(const std::string& question)
{
    return AskDataReplacement(m_window, question);
}

bool FormWindow::askFilesInUse(const std::string& held, bool)
{
    return AskFilesInUse(m_window, held);
}

void FormWindow::setProxyFields(const std::string& server, const std::string& portText)
{
    SendMessageW(control("PROXY_USE"), BM_SETCHECK, BST_CHECKED, 0);
    setWindowText(control("PROXY_SERVER"), server);
    setWindowText(control("PROXY_POORT"), portText);
}

std::optional<wizard::ProxyCredentials> FormWindow::askProxyLogin(const wizard::ProxyLoginQuestion& question)
{
    return AskProxyLogin(m_window, question);
}

bool FormWindow::dialogMessage(MSG& message)
{
    return m_window && IsDialogMessageW(m_window, &message);
}

void FormWindow::processMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop that waits for it
            return;
        }
        if (!dialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

int FormWindow::runMessageLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!dialogMessage(message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

void FormWindow::closeWindow()
{
    if (m_window)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
}

} // namespace kestrun::win32
