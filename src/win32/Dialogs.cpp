// The wizard's message boxes on Windows
#include "win32/Dialogs.h"

#include "core/common/Format.h"
#include "core/i18n/Translate.h"
#include "core/platform/WideText.h"
#include "win32/DialogTemplate.h"
#include "win32/Layout.h"
#include "wizard/FormData.h"

#include <algorithm>
#include <vector>

namespace kestrun::win32 {

namespace {

constexpr int kIconId = 100;
constexpr int kTextId = 101;

// A question with two buttons: the first (id IDYES) answers true, the second (id IDNO) false, as do Escape and the
// close box; Enter answers with the default one, which has the focus.
struct Question
{
    std::wstring text;
    std::wstring yes;
    std::wstring no;
    const wchar_t* icon = IDI_QUESTION;
    int defaultId = IDYES;
    HFONT font = nullptr;
};

// Lays the question out: icon, text beside it, Yes and No below at the right; the dialog centred on the screen.
void layOut(HWND dialog, const Question& question)
{
    const Scale scale = Scale::ofWindow(dialog);
    const int margin = scale(12), icon = GetSystemMetrics(SM_CXICON), buttonWidth = scale(75), buttonHeight = scale(23),
              gap = scale(6);
    const SIZE textSize = wrappedTextSize(dialog, question.font, question.text, scale(400));

    const int textLeft = margin + icon + margin;
    const int textHeight = std::max<int>(textSize.cy, icon);
    const int clientWidth = std::max<int>(textLeft + textSize.cx + margin, 2 * buttonWidth + gap + 2 * margin);
    const int buttonsTop = margin + textHeight + margin;
    const int clientHeight = buttonsTop + buttonHeight + margin;
    MoveWindow(GetDlgItem(dialog, kIconId), margin, margin, icon, icon, FALSE);
    MoveWindow(GetDlgItem(dialog, kTextId), textLeft, margin + (textHeight - textSize.cy) / 2, textSize.cx, textSize.cy,
               FALSE);
    MoveWindow(GetDlgItem(dialog, IDYES), clientWidth - margin - 2 * buttonWidth - gap, buttonsTop, buttonWidth,
               buttonHeight, FALSE);
    MoveWindow(GetDlgItem(dialog, IDNO), clientWidth - margin - buttonWidth, buttonsTop, buttonWidth, buttonHeight,
               FALSE);

    const RECT frame = frameAround(clientWidth, clientHeight, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)),
                                   static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)), scale);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = frame.right, height = frame.bottom;
    MoveWindow(dialog, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, width, height, TRUE);
}

INT_PTR CALLBACK questionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        const auto* question = reinterpret_cast<const Question*>(lParam);
        HWND icon = makeChild(dialog, L"STATIC", L"", SS_ICON, kIconId, question->font);
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, question->icon)), 0);
        makeChild(dialog, L"STATIC", question->text, SS_LEFT | SS_NOPREFIX, kTextId, question->font);
        const auto style = [question](int id) {
            return static_cast<DWORD>(id == question->defaultId ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP;
        };
        makeChild(dialog, L"BUTTON", question->yes, style(IDYES) | WS_GROUP, IDYES, question->font);
        makeChild(dialog, L"BUTTON", question->no, style(IDNO), IDNO, question->font);
        layOut(dialog, *question);
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(question->defaultId), 0);
        SetWindowLongPtrW(dialog, DWLP_USER, question->defaultId);
        SetFocus(GetDlgItem(dialog, question->defaultId));
        return FALSE; // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: // Enter with no button focused: the default one
            EndDialog(dialog, GetWindowLongPtrW(dialog, DWLP_USER));
            return TRUE;
        case IDYES:
            EndDialog(dialog, IDYES);
            return TRUE;
        case IDNO:
        case IDCANCEL: // Escape and the close box
            EndDialog(dialog, IDNO);
            return TRUE;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return FALSE;
}

bool ask(HWND owner, Question question)
{
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    question.font = CreateFontIndirectW(&metrics.lfMessageFont);
    const std::vector<WORD> dialog = emptyDialogTemplate(platform::widen(Translate("WAARSCHUWING")));
    const INT_PTR answer =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(dialog.data()), owner,
                                questionProc, reinterpret_cast<LPARAM>(&question));
    DeleteObject(question.font);
    return answer == IDYES;
}

Question yesNo(const std::string& question, int defaultId)
{
    return {controlText(question), platform::widen(Translate("&Yes")), platform::widen(Translate("&No")), IDI_QUESTION,
            defaultId};
}

} // namespace

std::wstring controlText(const std::string& text)
{
    std::wstring result;
    for (wchar_t c : platform::widen(withLineFeeds(text))) {
        if (c == L'\n')
            result += L'\r'; // Windows controls break lines on CR LF
        result += c;
    }
    return result;
}

bool AskConfirmation(HWND owner, const std::string& question)
{
    return ask(owner, yesNo(question, IDYES));
}

bool AskDataReplacement(HWND owner, const std::string& question)
{
    return ask(owner, yesNo(question, IDNO));
}

bool AskFilesInUse(HWND owner, const std::string& held)
{
    return ask(owner,
               {controlText(held + "\r\r" + Translate("Sluit deze programma's en kies Opnieuw.")),
                platform::widen(Translate("Opnieuw")), platform::widen(Translate("Annuleren")), IDI_WARNING, IDYES});
}

void ShowErrorMessage(HWND owner, const std::string& text)
{
    MessageBoxW(owner, controlText(text).c_str(), platform::widen(wizard::kWindow.applicationTitle).c_str(),
                MB_ICONERROR | MB_SYSTEMMODAL);
}

void ShowPlainMessage(const std::string& caption, const std::string& text)
{
    MessageBoxW(nullptr, controlText(text).c_str(), platform::widen(caption).c_str(), MB_OK);
}

} // namespace kestrun::win32
