// The window font
#include "ui/WindowFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace kestrun::ui {

namespace {

QString family()
{
    static const QString loaded = [] {
        // the page layout's fixed boxes were sized for Tahoma's metrics
        const QStringList files = {QStringLiteral("/usr/share/wine/fonts/tahoma.ttf"),
                                   QStringLiteral("/usr/share/wine/fonts/tahomabd.ttf")};
        QString name;
        for (const QString& file : files) {
            const int id = QFontDatabase::addApplicationFont(file);
            if (id >= 0 && name.isEmpty() && !QFontDatabase::applicationFontFamilies(id).isEmpty())
                name = QFontDatabase::applicationFontFamilies(id).first();
        }
        return name.isEmpty() ? QStringLiteral("Tahoma") : name;
    }();
    return loaded;
}

} // namespace

QFont windowFont()
{
    QFont font(family());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

QFont headingFont()
{
    QFont font = windowFont();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

} // namespace kestrun::ui
