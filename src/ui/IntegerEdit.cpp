// A right-aligned edit that holds a signed 32-bit integer
#include "ui/IntegerEdit.h"

#include <QKeyEvent>

namespace kestrun::ui {

IntegerEdit::IntegerEdit(QWidget* parent) : QLineEdit(QStringLiteral("0"), parent)
{
    setAlignment(Qt::AlignRight);
    // typed keys are filtered in keyPressEvent; this catches everything else the user inserts
    connect(this, &QLineEdit::textEdited, this, &IntegerEdit::removeRefusedCharacters);
}

qint32 IntegerEdit::value() const
{
    return valueOf(text());
}

qint32 IntegerEdit::valueOf(const QString& text)
{
    QString digits = text;
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    const qint32 number = digits.toInt(&ok, 10);
    // toInt takes a leading '-' itself; a second sign or a blank makes it fail, as it should
    if (!ok || digits.startsWith(QLatin1Char('+')) || digits.contains(QLatin1Char(' ')))
        return 0;
    return number;
}

bool IntegerEdit::acceptsTyped(QChar c) const
{
    if (c.isDigit() && c.unicode() < 128)
        return true;
    if (c != QLatin1Char('+') && c != QLatin1Char('-'))
        return false;
    const int insertAt = hasSelectedText() ? selectionStart() : cursorPosition();
    return insertAt == 0 && !text().contains(c);
}

void IntegerEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        for (QChar c : typed)
            if (!acceptsTyped(c)) {
                event->accept(); // refused: swallowed without inserting anything
                return;
            }
    }
    QLineEdit::keyPressEvent(event);
}

void IntegerEdit::focusOutEvent(QFocusEvent* event)
{
    setText(QString::number(value()));
    QLineEdit::focusOutEvent(event);
}

void IntegerEdit::removeRefusedCharacters()
{
    const QString current = text();
    QString kept;
    for (QChar c : current)
        if ((c.isDigit() && c.unicode() < 128) || c == QLatin1Char('+') || c == QLatin1Char('-'))
            kept += c;
    if (kept != current) {
        const int position = cursorPosition();
        setText(kept);
        setCursorPosition(qMin(position, int(kept.size())));
    }
}

} // namespace kestrun::ui
