// Answers the next modal dialog from a timer, recording what it showed
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace kestrun::test {

struct SeenBox
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

// Waits (polling the event loop) for the next modal message box, records it into seen, then lets answer act
// on it (click a button, press a key, close it). Call before the code that opens the box.
void answerNextBox(SeenBox& seen, std::function<void(QMessageBox*)> answer);

// Convenience answers.
void clickButton(QMessageBox* box, QMessageBox::StandardButton button);

} // namespace kestrun::test
