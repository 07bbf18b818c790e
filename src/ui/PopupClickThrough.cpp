// Lets a click that closes a popup list also reach what it landed on
#include "ui/PopupClickThrough.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace kestrun::ui {

PopupClickThrough::PopupClickThrough(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool PopupClickThrough::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    QWidget* popup = QApplication::activePopupWidget();
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!popup || !widget || widget->window() != popup)
        return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    const QPoint global = press->globalPosition().toPoint();
    if (popup->rect().contains(popup->mapFromGlobal(global)))
        return false;
    popup->hide();
    QWidget* target = QApplication::widgetAt(global);
    // a click on the control that opened the list only closes it, as on Windows
    if (!target || target == popup->parentWidget())
        return true;
    // the whole click goes to the control at once: Qt drops the release that follows a press which closed a
    // popup, so the user's own release cannot complete it
    if (target->focusPolicy() & Qt::ClickFocus)
        target->setFocus(Qt::MouseFocusReason);
    const QPointF local = target->mapFromGlobal(QPointF(global));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? press->buttons() : Qt::NoButton;
        QCoreApplication::postEvent(
            target, new QMouseEvent(type, local, QPointF(global), press->button(), buttons, press->modifiers()));
    }
    return true;
}

} // namespace kestrun::ui
