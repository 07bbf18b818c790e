// Routes Qt's own texts through the wizard's message lookup
#include "ui/CatalogueTranslator.h"

#include "core/i18n/Translate.h"

namespace kestrun::ui {

QString CatalogueTranslator::translate(const char*, const char* sourceText, const char*, int) const
{
    if (!sourceText || !*sourceText)
        return {};
    const std::string translated = Translate(sourceText);
    if (translated == sourceText)
        return {};
    return QString::fromStdString(translated);
}

bool CatalogueTranslator::isEmpty() const
{
    return false;
}

} // namespace kestrun::ui
