// Routes Qt's own texts ("&Yes", "&No", "OK", ...) through the wizard's message lookup
#pragma once

#include <QTranslator>

namespace kestrun::ui {

class CatalogueTranslator : public QTranslator
{
    Q_OBJECT

public:
    using QTranslator::QTranslator;

    // The catalogue's translation of sourceText, or an empty text (Qt then keeps its own) when there is none.
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override;
};

} // namespace kestrun::ui
