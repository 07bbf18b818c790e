// The fixed Dutch texts of the wizard's pages, with their places and sizes
#include "ui/PageTexts.h"

#include <QLabel>

namespace kestrun::ui {

namespace {

// Keeps the wizard's page texts in one table and turns its rows into labels on request. Each row
// carries its page number, and addPageTexts scans the whole table for the rows of the page it is
// given. The kind picks the font and, for warnings, the colour, while the width decides between a
// wrapped box and a single line. Page numbers index the name list as well, so the enum, the table
// and the names have to agree.
enum class Kind { Heading, Body, Warning };

// One label: where it goes, what it says and how it looks. Rows may stand in any order across
// pages; within a page, the order of the rows is the order in which the labels are created.
struct LabelRow
{
    int page;
    // Becomes the label's object name, by which findChild can locate it.
    const char* name;
    Kind kind;
    const char* text;             // UTF-8
    int left, top, width, height; // width 0: one line sized to its text
};

// clang-format off
const LabelRow labels[] = {
    {Start, "Label2", Kind::Heading, "Welkom bij het installatie programma ", 16, 16, 0, 0},
    {Start, "Label3", Kind::Body, "Deze routine zal het bestelprogramma op uw computer installeren. Kies voor "
                                  "Volgende om door te gaan.", 16, 64, 377, 33},
    {Locatie, "Label5", Kind::Heading, "Locatie", 16, 16, 0, 0},
    {Locatie, "Label6", Kind::Body, "Selecteer een schijf waarop u het programma wenst te installeren", 16, 64, 0, 0},
    {ProxySettings, "Label18", Kind::Heading, "Proxy Instellingen", 16, 16, 0, 0},
    {ProxySettings, "Label19", Kind::Body, "Het installatie programma zal de nodige componenten downloaden en "
                                           "installeren.", 16, 64, 385, 41},
    {ProxySettings, "Label23", Kind::Warning, "Het installatie programma vereist hiervoor toegang tot het internet .  "
                                              "Schakel eventueel uw firewall programma uit.", 16, 112, 363, 41},
    {ProxySettings, "Label24", Kind::Body, "Indien u over een proxyserver beschikt kan u hier de gegevens ingeven.",
     16, 160, 369, 41},
    {ProxySettings, "Label20", Kind::Body, "Adres", 16, 232, 0, 0},
    {ProxySettings, "Label21", Kind::Body, "Poort", 16, 256, 0, 0},
    {InstallMain, "Label14", Kind::Heading, "Vooruitgang", 16, 16, 0, 0},
    {InstallMain, "Label15", Kind::Body, "Even geduld aub.", 16, 64, 0, 0},
    {InstallMain, "Label16", Kind::Body, "De componenten worden gedownload en geïnstalleerd", 16, 96, 0, 0},
    {Data, "Label9", Kind::Heading, "Gegevens installeren", 16, 16, 0, 0},
    {Data, "Label11", Kind::Body, "Installeer een leeg gegevens bestand", 64, 72, 0, 0},
    {Data, "Label10", Kind::Body, "De gegevens zijn aanwezig of  staan op een andere PC/Server", 64, 120, 279, 33},
    {Data, "Label12", Kind::Body, "Locatie voor de gegevens", 16, 264, 0, 0},
    {InstallData, "Label17", Kind::Heading, "Gegevens Installeren", 16, 16, 0, 0},
    {InstallData, "Label25", Kind::Body, "Even geduld aub", 16, 64, 0, 0},
    {InstallData, "Label26", Kind::Body, "De gegevens worden geïnstalleerd", 16, 96, 0, 0},
    {Einde, "Label7", Kind::Heading, "Installatie voltooid", 16, 16, 0, 0},
    {Einde, "Label8", Kind::Body, "Deze routine heeft met succes het bestelprogramma op uw computer geïnstalleerd. "
                                  "Klik op Voltooien om af te sluiten.", 16, 64, 377, 57},
    {Abort, "Label27", Kind::Heading, "Installatie is niet voltooid", 16, 16, 0, 0},
    {Abort, "Label28", Kind::Body, "Het programma is niet succesvol geïnstalleerd op uw PC. Het progamma zal "
                                   "mogelijk niet correct werken.", 16, 64, 361, 33},
    {Abort, "Label30", Kind::Body, "Voer de installatie later opnieuw uit.", 16, 112, 0, 0},
    {Abort, "Label29", Kind::Body, "Neem contact op met Tessaro BVBA indien het probleem zich blijft voordoen.",
     16, 184, 0, 0},
};
// clang-format on

const char* const pageNames[PageCount] = {"Start", "Locatie",     "ProxySettings", "InstallMain",
                                          "Data",  "InstallData", "Einde",         "Abort"};

} // namespace

// Anything outside 0 to PageCount - 1 gives an empty string, never null: with eight pages, both -1
// and 8 return "". The name list is sized by PageCount, so a page added to the enum without a name
// would leave a null entry.
const char* pageName(int page)
{
    return page >= 0 && page < PageCount ? pageNames[page] : "";
}

// The labels are children of the page and are deleted with it. Calling this twice for one page
// would put a second set of labels on top of the first.
void addPageTexts(QWidget* page, int pageIndex, const QFont& bodyFont, const QFont& headingFont)
{
    for (const LabelRow& row : labels) {
        if (row.page != pageIndex)
            continue;
        // The table holds UTF-8, and the "ï" in "geïnstalleerd" takes two bytes there; read as
        // Latin-1 it would show as two characters.
        auto* label = new QLabel(QString::fromUtf8(row.text), page);
        label->setObjectName(QString::fromLatin1(row.name));
        label->setTextFormat(Qt::PlainText);
        label->setFont(row.kind == Kind::Heading ? headingFont : bodyFont);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (row.kind == Kind::Warning) {
            // Changes a copy of the palette and gives it back to this label alone, so the other
            // texts keep their colour.
            QPalette red = label->palette();
            red.setColor(QPalette::WindowText, Qt::red);
            label->setPalette(red);
        }
        // Label3, 377 wide and 33 high, wraps inside that box; Label2, with width 0, is sized to
        // its single line.
        if (row.width > 0) {
            label->setWordWrap(true);
            label->setGeometry(row.left, row.top, row.width, row.height);
        } else {
            label->move(row.left, row.top);
            // Uses the font chosen above, so a heading gets the room its larger or smaller type
            // needs.
            label->adjustSize();
        }
    }
}

} // namespace kestrun::ui
