// The wizard form as data: every control of the window with its place, text and focus order
#include "wizard/FormData.h"

#include <stdexcept>
#include <string>

namespace kestrun::wizard {

namespace {

using K = ControlKind;

// clang-format off
const ControlData controls[] = {
    {"btFINISH", K::Button, kOnPanel, {456, 8, 75, 25}, "Voltooien", 2, false},
    {"btCANCEL", K::Button, kOnPanel, {8, 8, 75, 25}, "&Annuleer", 0, false},
    {"btNEXT", K::Button, kOnPanel, {456, 8, 75, 25}, "Volgende >", 1, false},

    {"Label2", K::Heading, Start, {16, 16, 0, 0}, "Welkom bij het installatie programma ", -1, false},
    {"Label3", K::Body, Start, {16, 64, 377, 33}, "Deze routine zal het bestelprogramma op uw computer installeren. "
                                                   "Kies voor Volgende om door te gaan.", -1, false},

    {"Label5", K::Heading, Locatie, {16, 16, 0, 0}, "Locatie", -1, false},
    {"Label6", K::Body, Locatie, {16, 64, 0, 0}, "Selecteer een schijf waarop u het programma wenst te installeren",
     -1, false},
    {"InstallDrive", K::DriveList, Locatie, {16, 96, 313, 22}, "", 3, false},

    {"Label18", K::Heading, ProxySettings, {16, 16, 0, 0}, "Proxy Instellingen", -1, false},
    {"Label19", K::Body, ProxySettings, {16, 64, 385, 41}, "Het installatie programma zal de nodige componenten "
                                                            "downloaden en installeren.", -1, false},
    {"Label23", K::Warning, ProxySettings, {16, 112, 363, 41}, "Het installatie programma vereist hiervoor toegang "
                                                                "tot het internet .  Schakel eventueel uw firewall "
                                                                "programma uit.", -1, false},
    {"Label24", K::Body, ProxySettings, {16, 160, 369, 41}, "Indien u over een proxyserver beschikt kan u hier de "
                                                             "gegevens ingeven.", -1, false},
    {"PROXY_USE", K::CheckBox, ProxySettings, {16, 200, 217, 17}, "Een proxyserver gebruiken", 4, false},
    {"Label20", K::Body, ProxySettings, {16, 232, 0, 0}, "Adres", -1, false},
    {"PROXY_SERVER", K::Edit, ProxySettings, {56, 232, 321, 21}, "", 5, false},
    {"Label21", K::Body, ProxySettings, {16, 256, 0, 0}, "Poort", -1, false},
    {"PROXY_POORT", K::IntegerEdit, ProxySettings, {56, 256, 49, 21}, "0", 6, false},

    {"Label14", K::Heading, InstallMain, {16, 16, 0, 0}, "Vooruitgang", -1, false},
    {"Label15", K::Body, InstallMain, {16, 64, 0, 0}, "Even geduld aub.", -1, false},
    {"Label16", K::Body, InstallMain, {16, 96, 0, 0}, "De componenten worden gedownload en geïnstalleerd", -1, false},
    {"ProgressBar", K::ProgressBar, InstallMain, {16, 128, 369, 17}, "", -1, false},

    {"Label9", K::Heading, Data, {16, 16, 0, 0}, "Gegevens installeren", -1, false},
    {"rbSERVER", K::RadioButton, Data, {40, 48, 345, 17}, "Installeer de gegevens op de PC", 7, true},
    {"Label11", K::Body, Data, {64, 72, 0, 0}, "Installeer een leeg gegevens bestand", -1, false},
    {"rbWORKSTATION", K::RadioButton, Data, {40, 96, 353, 17}, "Installeer GEEN gegevens.", 8, false},
    {"Label10", K::Body, Data, {64, 120, 279, 33}, "De gegevens zijn aanwezig of  staan op een andere PC/Server", -1,
     false},
    {"Label12", K::Body, Data, {16, 264, 0, 0}, "Locatie voor de gegevens", -1, false},
    {"GegevensLocatie", K::FolderEdit, Data, {16, 288, 377, 21}, "GegevensLocatie", 9, false},

    {"Label17", K::Heading, InstallData, {16, 16, 0, 0}, "Gegevens Installeren", -1, false},
    {"Label25", K::Body, InstallData, {16, 64, 0, 0}, "Even geduld aub", -1, false},
    {"Label26", K::Body, InstallData, {16, 96, 0, 0}, "De gegevens worden geïnstalleerd", -1, false},

    {"Label7", K::Heading, Einde, {16, 16, 0, 0}, "Installatie voltooid", -1, false},
    {"Label8", K::Body, Einde, {16, 64, 377, 57}, "Deze routine heeft met succes het bestelprogramma op uw computer "
                                                   "geïnstalleerd. Klik op Voltooien om af te sluiten.", -1, false},

    {"Label27", K::Heading, Abort, {16, 16, 0, 0}, "Installatie is niet voltooid", -1, false},
    {"Label28", K::Body, Abort, {16, 64, 361, 33}, "Het programma is niet succesvol geïnstalleerd op uw PC. Het "
                                                    "progamma zal mogelijk niet correct werken.", -1, false},
    {"Label30", K::Body, Abort, {16, 112, 0, 0}, "Voer de installatie later opnieuw uit.", -1, false},
    {"Label29", K::Body, Abort, {16, 184, 377, 33}, "Neem contact op met Tessaro BVBA indien het probleem zich "
                                                     "blijft voordoen.", -1, false},
};
// clang-format on

const char* const pageNames[PageCount] = {"Start", "Locatie",     "ProxySettings", "InstallMain",
                                          "Data",  "InstallData", "Einde",         "Abort"};

} // namespace

const char* pageName(int page)
{
    return page >= 0 && page < PageCount ? pageNames[page] : "";
}

FontRole fontRole(ControlKind kind)
{
    return kind == ControlKind::Heading ? FontRole::Heading : FontRole::Body;
}

std::span<const ControlData> formControls()
{
    return controls;
}

const ControlData& formControl(std::string_view name)
{
    for (const ControlData& control : controls)
        if (name == control.name)
            return control;
    throw std::out_of_range("no control named " + std::string(name));
}

} // namespace kestrun::wizard
