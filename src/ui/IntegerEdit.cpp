// A right-aligned edit that holds a signed 32-bit integer
#include "ui/IntegerEdit.h"

#include "wizard/IntegerText.h"

#include <QKeyEvent>

namespace kestrun::ui {

// Limits a line edit to integer text at three moments: before a key is inserted, after any other
// user edit, and when the focus leaves. The rules themselves come from the wizard's integer
// functions, and this class supplies the text, selection and cursor.
IntegerEdit::IntegerEdit(QWidget* parent) : QLineEdit(QStringLiteral("0"), parent)
{
    setAlignment(Qt::AlignRight);
    // typed keys are filtered in keyPressEvent; this catches everything else the user inserts
    connect(this, &QLineEdit::textEdited, this, &IntegerEdit::removeRefusedCharacters);
}

qint32 IntegerEdit::value() const
{
    return wizard::integerValueOf(text().toStdString());
}

void IntegerEdit::keyPressEvent(QKeyEvent* event)
{
    // Keys without printable text, such as Backspace, and shortcuts such as Ctrl+V go straight to
    // QLineEdit.
    const QString typed = event->text();
    const bool printable = !typed.isEmpty() && typed.at(0).isPrint();
    if (printable && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        const std::string current = text().toStdString();
        // The typed text replaces the selection: with "08" selected in "8080", start is 1 and
        // length is 2.
        const auto start = static_cast<std::size_t>(hasSelectedText() ? selectionStart() : cursorPosition());
        const auto length = static_cast<std::size_t>(hasSelectedText() ? selectedText().size() : 0);
        for (QChar c : typed) {
            const char ascii = c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '\0';
            if (!wizard::integerAcceptsTyped(current, start, length, ascii)) {
                event->accept(); // refused: swallowed without inserting anything
                return;
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

void IntegerEdit::focusOutEvent(QFocusEvent* event)
{
    // Done before the base call, which can emit editingFinished, so listeners read the tidied
    // text.
    setText(QString::fromStdString(wizard::integerFocusOutText(text().toStdString())));
    QLineEdit::focusOutEvent(event);
}

void IntegerEdit::removeRefusedCharacters()
{
    const QString current = text();
    const QString kept = QString::fromStdString(wizard::integerKeepAccepted(current.toStdString()));
    // setText moves the cursor to the end and clears the undo history, so unchanged text is left
    // alone. It emits no textEdited, so this slot does not call itself.
    if (kept != current) {
        const int position = cursorPosition();
        setText(kept);
        // The old position may lie past the shortened text: at 6, with four characters kept, it
        // becomes 4.
        setCursorPosition(qMin(position, int(kept.size())));
    }
}

} // namespace kestrun::ui
