// The fixed Dutch texts of the wizard's pages, with their places and sizes
#pragma once

#include <QFont>
#include <QWidget>

namespace kestrun::ui {

// The positions of the pages in the page container, in the order the wizard shows them.
enum Page { Start, Locatie, ProxySettings, InstallMain, Data, InstallData, Einde, Abort, PageCount };

// The object names of the pages, by position.
const char* pageName(int page);

// Puts the page's labels on it (headings, body texts, the red warning), named after their roles
// ("Label2", ...). The texts are fixed: they never pass through the message lookup.
void addPageTexts(QWidget* page, int pageIndex, const QFont& bodyFont, const QFont& headingFont);

} // namespace kestrun::ui
