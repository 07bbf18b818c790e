// The proxy login dialog of the Win32 window
#include "win32/ProxyLoginDialog.h"

#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"
#include "win32/DialogTemplate.h"
#include "win32/EditControls.h"
#include "win32/Layout.h"

#include <algorithm>
#include <vector>

namespace kestrun::win32 {

namespace {

constexpr int kTextId = 300;
constexpr int kUserLabelId = 304;
constexpr int kPasswordLabelId = 305;
// The design, in pixels at 96 dots per inch.
constexpr int kWidth = 360, kMargin = 12, kLabelWidth = 104, kRowHeight = 21, kRowGap = 8, kButtonWidth = 75,
              kButtonHeight = 25;

struct Login
{
    const wizard::ProxyLoginQuestion* question;
    HFONT font = nullptr;
    HBRUSH white = nullptr;
    std::optional<wizard::ProxyCredentials> given;
};

std::wstring looked(const char* id)
{
    return platform::widen(Translate(id));
}

// The text of a control straight into a secret: the wide copy is overwritten before it is given back.
SecretText secretText(HWND control)
{
    std::vector<wchar_t> wide(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    GetWindowTextW(control, wide.data(), static_cast<int>(wide.size()));
    std::string narrow = platform::narrow(wide.data());
    SecretText secret(narrow);
    wipe(narrow);
    std::fill(wide.begin(), wide.end(), L'\0');
    return secret;
}

void build(HWND dialog, Login& login)
{
    const wizard::ProxyLoginQuestion& question = *login.question;
    const Scale scale = Scale::ofWindow(GetParent(dialog) ? GetParent(dialog) : dialog);
    login.font = createWindowFont(scale, 11, false);
    const int margin = scale(kMargin), width = scale(kWidth) - 2 * margin, rowHeight = scale(kRowHeight);
    int top = margin;
    const auto place = [&](int id, int left, int placeTop, int placeWidth, int placeHeight) {
        MoveWindow(GetDlgItem(dialog, id), left, placeTop, placeWidth, placeHeight, FALSE);
    };
    const auto text = [&](int id, const std::wstring& shown) {
        makeChild(dialog, L"STATIC", shown, SS_LEFT | SS_NOPREFIX, id, login.font);
        const int height = wrappedTextSize(dialog, login.font, shown, width).cy;
        place(id, margin, top, width, height);
        top += height + scale(kRowGap);
    };
    text(kTextId, looked("De proxyserver vraagt een gebruikersnaam en een wachtwoord:") + L" " +
                      platform::widen(question.proxy));
    if (question.refused)
        text(kProxyRefusedId, looked("De gebruikersnaam of het wachtwoord is niet juist."));
    const int fieldLeft = margin + scale(kLabelWidth), fieldWidth = width - scale(kLabelWidth);
    const auto row = [&](int labelId, const char* label, int fieldId, DWORD style, const std::wstring& value) {
        makeChild(dialog, L"STATIC", looked(label), SS_LEFT | SS_NOPREFIX | SS_CENTERIMAGE, labelId, login.font);
        place(labelId, margin, top, scale(kLabelWidth), rowHeight);
        HWND field =
            makeChild(dialog, L"EDIT", value, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL | style, fieldId, login.font);
        place(fieldId, fieldLeft, top, fieldWidth, rowHeight);
        top += rowHeight + scale(kRowGap);
        return field;
    };
    HWND user = row(kUserLabelId, "Gebruikersnaam:", kProxyUserId, WS_GROUP, platform::widen(question.user));
    HWND password = row(kPasswordLabelId, "Wachtwoord:", kProxyPasswordId, ES_PASSWORD, L"");
    top += scale(kRowGap);
    const int buttonWidth = scale(kButtonWidth), buttonHeight = scale(kButtonHeight), gap = scale(6);
    makeChild(dialog, L"BUTTON", looked("OK"), BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, IDOK, login.font);
    makeChild(dialog, L"BUTTON", looked("Annuleer"), BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, login.font);
    place(IDOK, margin + width - 2 * buttonWidth - gap, top, buttonWidth, buttonHeight);
    place(IDCANCEL, margin + width - buttonWidth, top, buttonWidth, buttonHeight);
    top += buttonHeight + margin;

    // the dialog centred on its owner, or on the screen without one
    const RECT frame = frameAround(scale(kWidth), top, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), scale);
    RECT around = {};
    if (!GetParent(dialog) || !GetWindowRect(GetParent(dialog), &around))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    MoveWindow(dialog, (around.left + around.right - frame.right) / 2, (around.top + around.bottom - frame.bottom) / 2,
               frame.right, frame.bottom, TRUE);
    SendMessageW(dialog, DM_SETDEFID, IDOK, 0);
    // the name given last is kept: after a refusal the user types the password again
    SetFocus(question.user.empty() ? user : password);
}

INT_PTR CALLBACK loginProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        build(dialog, *reinterpret_cast<Login*>(lParam));
        return FALSE; // the focus is set
    }
    auto* login = reinterpret_cast<Login*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (!login)
        return FALSE;
    switch (message) {
    case WM_CTLCOLORDLG:
        return reinterpret_cast<INT_PTR>(login->white);
    case WM_CTLCOLORSTATIC: {
        // white as the wizard's pages; the refusal in red as the wizard's warning
        auto* dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, RGB(255, 255, 255));
        SetTextColor(dc, reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, kProxyRefusedId)
                             ? RGB(255, 0, 0)
                             : GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<INT_PTR>(login->white);
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            HWND password = GetDlgItem(dialog, kProxyPasswordId);
            login->given = wizard::ProxyCredentials{windowText(GetDlgItem(dialog, kProxyUserId)), secretText(password)};
            SetWindowTextW(password, L"");
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) { // Annuleer, Escape and the close box
            SetDlgItemTextW(dialog, kProxyPasswordId, L"");
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

} // namespace

std::optional<wizard::ProxyCredentials> AskProxyLogin(HWND owner, const wizard::ProxyLoginQuestion& question)
{
    Login login{&question, nullptr, CreateSolidBrush(RGB(255, 255, 255)), std::nullopt};
    const std::vector<WORD> dialog = emptyDialogTemplate(looked("Aanmelden bij de proxyserver"));
    DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                            loginProc, reinterpret_cast<LPARAM>(&login));
    DeleteObject(login.font);
    DeleteObject(login.white);
    return std::move(login.given);
}

} // namespace kestrun::win32
