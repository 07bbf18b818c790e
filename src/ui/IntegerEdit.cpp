// A right-aligned edit that holds a signed 32-bit integer
#include "ui/IntegerEdit.h"

#include <QKeyEvent>
#include <algorithm>

namespace kestrun::ui {

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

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
    // one optional sign, then digits only: "+-5", "--5" and " 5" are not numbers
    const QString digits = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? text.mid(1) : text;
    if (digits.isEmpty() || std::any_of(digits.begin(), digits.end(), [](QChar c) { return !isAsciiDigit(c); }))
        return 0;
    bool ok = false;
    const qint32 number = text.startsWith(QLatin1Char('-')) ? text.toInt(&ok, 10) : digits.toInt(&ok, 10);
    return ok ? number : 0;
}

bool IntegerEdit::acceptsTyped(QChar c) const
{
    if (isAsciiDigit(c))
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
        if (isAsciiDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-'))
            kept += c;
    if (kept != current) {
        const int position = cursorPosition();
        setText(kept);
        setCursorPosition(qMin(position, int(kept.size())));
    }
}

} // namespace kestrun::ui
