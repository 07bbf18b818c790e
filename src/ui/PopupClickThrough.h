// Lets a click that closes a popup list (folder suggestions, the drive list) also reach what it landed on
#pragma once

#include <QObject>

namespace kestrun::ui {

// On Windows a click outside an open suggestion or drop-down list closes the list and acts on the control under
// the mouse at once; Qt on X11 only closes the list. Installed on the application while its parent lives, this
// filter closes the popup itself and hands the click to the control under the mouse, so one click is enough.
class PopupClickThrough : public QObject
{
    Q_OBJECT

public:
    explicit PopupClickThrough(QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace kestrun::ui
