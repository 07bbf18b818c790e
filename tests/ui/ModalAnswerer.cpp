// Answers the next modal dialog from a timer
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace kestrun::test {

BoxAnswerer::BoxAnswerer(SeenBox& seen, std::function<void(QMessageBox*)> answer) : m_timer(new QTimer)
{
    QTimer* timer = m_timer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        QList<QAbstractButton*> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [](QAbstractButton* a, QAbstractButton* b) {
            return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
        });
        for (QAbstractButton* button : buttons)
            seen.buttons << button->text();
        if (box->defaultButton())
            seen.defaultButton = box->defaultButton()->text();
        answer(box);
    });
    timer->start();
}

BoxAnswerer::~BoxAnswerer()
{
    delete m_timer;
}

void clickButton(QMessageBox* box, QMessageBox::StandardButton button)
{
    box->button(button)->click();
}

} // namespace kestrun::test
