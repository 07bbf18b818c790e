// A right-aligned edit that holds a signed 32-bit integer (the proxy port field)
#pragma once

#include <QLineEdit>

namespace kestrun::ui {

// Typing accepts digits anywhere and one "+" or one "-" as the first character; other printable keys are
// refused. After a paste or drop, characters other than digits and signs are removed. On focus-out the text
// becomes the plain decimal form of value().
class IntegerEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit IntegerEdit(QWidget* parent = nullptr);

    // The text read as a signed 32-bit decimal integer with an optional leading sign, or 0 when it is not one.
    qint32 value() const;
    static qint32 valueOf(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool acceptsTyped(QChar c) const;
    void removeRefusedCharacters();
};

} // namespace kestrun::ui
