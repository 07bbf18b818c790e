// Answers the next modal dialog from a timer, recording what it showed
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QTimer;

namespace kestrun::test {

struct SeenBox
{
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons; // in the order they stand, left to right
    QString defaultButton;
};

// While it lives, waits (polling the event loop) for the next modal message box, records it into seen, then
// lets answer act on it (click a button, press a key, close it). Make it before the code that opens the box;
// a box that never opens leaves nothing behind.
class BoxAnswerer
{
public:
    BoxAnswerer(SeenBox& seen, std::function<void(QMessageBox*)> answer);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

private:
    QTimer* m_timer;
};

// Convenience answers.
void clickButton(QMessageBox* box, QMessageBox::StandardButton button);

} // namespace kestrun::test
