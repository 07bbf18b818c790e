// A right-aligned edit that holds a signed 32-bit integer (the proxy port field)
#pragma once

#include <QLineEdit>

namespace kestrun::ui {

// The rules of the wizard's integer field (wizard/IntegerText.h) on a line edit: refused typed characters are
// swallowed, a paste or drop keeps what the field accepts, focus-out shows the plain decimal value.
class IntegerEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit IntegerEdit(QWidget* parent = nullptr);

    // The text read as a signed 32-bit decimal integer with an optional leading sign, or 0 when it is not one.
    qint32 value() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void removeRefusedCharacters();
};

} // namespace kestrun::ui
