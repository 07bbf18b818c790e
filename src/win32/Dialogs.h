// The wizard's message boxes on Windows: its questions, the error box and the plain warning
#pragma once

#include <string>
#include <windows.h>

namespace kestrun::win32 {

// Asks a Yes/No question in a modal dialog owned by owner: the looked-up caption "WAARSCHUWING", the question
// icon, the buttons "&Yes" and "&No" through the message lookup, Yes the default (Enter), No on Escape and on the
// close box, centred on the screen. True only when the user answered Yes. Text is UTF-8; CR breaks the line.
bool AskConfirmation(HWND owner, const std::string& question);

// The same question with No as the default button (Enter answers No), for a choice that would replace the user's
// files.
bool AskDataReplacement(HWND owner, const std::string& question);

// In the same dialog with the warning icon: the files other programs hold, with the advice to close them; true for
// "Opnieuw" (the default, Enter), false for "Annuleren" (also Escape and the close box).
bool AskFilesInUse(HWND owner, const std::string& held);

// The error box: text unchanged, caption "Kestrun 07 Setup", MB_ICONERROR | MB_SYSTEMMODAL and nothing else.
void ShowErrorMessage(HWND owner, const std::string& text);

// The message lookup's one-time warning: no owner, the given caption, one OK button, no icon.
void ShowPlainMessage(const std::string& caption, const std::string& text);

// Text for a Windows control: UTF-16, every line break as CR LF.
std::wstring controlText(const std::string& text);

} // namespace kestrun::win32
