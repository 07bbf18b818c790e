// The wizard's two message dialogs and the application's error box
#pragma once

#include <string>

class QWidget;

namespace kestrun::ui {

// Asks a Yes/No question (question icon, centred, Yes on Enter, No on Escape and on the close box) under the
// looked-up caption "WAARSCHUWING". True only when the user answered Yes. A carriage return breaks the line.
bool AskConfirmation(const std::string& question);

// The same question with No as the default button (Enter answers No), for a choice that would replace the user's
// files.
bool AskDataReplacement(const std::string& question);

// Names the files other programs hold (warning icon, caption "WAARSCHUWING") and asks to close them: true for
// "Opnieuw" (the default, Enter), false for "Annuleren" (also Escape and the close box).
bool AskFilesInUse(const std::string& held);

// Shows text unchanged in a modal error box that stays on top, captioned with the application title, with the
// error icon and one OK button; returns when the user has closed it.
void ShowErrorMessage(const std::string& text);

// The box for the one-time warning of the message lookup: no owner, given caption, one OK, no icon.
void ShowPlainMessage(const std::string& caption, const std::string& text);

} // namespace kestrun::ui
