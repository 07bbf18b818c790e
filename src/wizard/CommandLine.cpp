// The program's command line
#include "wizard/CommandLine.h"

#include "core/common/Format.h"
#include "core/i18n/Translate.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace kestrun::wizard {

namespace {

// Turns the argument list into one CommandLine holding an action, a run mode, the unattended
// answers and, for bad input, an error text; it also prints the usage text. The option table
// drives both: parsing splits an argument into name and value, looks the name up, then sets a flag
// for a switch or hands the value to apply. Checks that concern several options wait until the
// loop is over, so the order of the arguments does not matter to them. The first error text stays,
// and any error makes the mode Bad.
struct OptionInfo
{
    const char* name;
    const char* value; // empty: a switch
    const char* help;  // Dutch, looked up
};

// The unattended entry must stay first, because usageText takes it by index for its opening line;
// the rest of the order is the order of the help. Names must be lower case, since splitOption
// lowers what the user typed before the lookup. A new option with a value also needs a branch in
// apply, and takenBy must list it if a repair or an uninstall is to accept it.
const OptionInfo options[] = {
    {"unattended", "", "installeert zonder venster, met de antwoorden hieronder"},
    {"drive", "LETTER", "vaste schijf voor de installatiemap (standaard C)"},
    {"proxy", "HOST:POORT", "proxyserver voor het downloaden (standaard die van het systeem)"},
    {"no-proxy", "", "geen proxyserver, ook niet die van het systeem"},
    {"proxy-user", "NAAM", "gebruikersnaam voor de proxyserver; het wachtwoord komt uit KESTRUN_PROXY_PASSWORD"},
    {"log", "BESTAND", "logboek in dit bestand (standaard een nieuw bestand in de tijdelijke map)"},
    {"data", "install|none", "install: een leeg gegevensbestand installeren (standaard); none: bestaande gegevens"},
    {"data-folder", "MAP", "map voor de gegevens (standaard de installatiemap)"},
    {"replace-data", "", "vervangt bestaande gegevens na een reservekopie (standaard: niets vervangen)"},
    {"uninstall", "", "verwijdert het programma; de gegevens en gewijzigde bestanden blijven bewaard"},
    {"repair", "", "installeert de programmabestanden opnieuw zonder venster, zonder de gegevens"},
    {"help", "", "toont deze tekst"},
};

// No value and an empty value differ: "--log=" carries an empty string, while "--log" carries
// nullopt and makes the parser take the next argument.
struct Option
{
    std::string name;
    std::optional<std::string> value;
};

// "--name", "--name=value", and on Windows "/name", "/name=value", "/name:value"; nullopt when not an option.
std::optional<Option> splitOption(std::string_view argument, OptionStyle style)
{
    std::string_view body;
    if (argument.substr(0, 2) == "--")
        body = argument.substr(2);
    else if (style == OptionStyle::Windows && argument.substr(0, 1) == "/")
        body = argument.substr(1);
    else
        return std::nullopt;
    std::size_t at = body.find('=');
    // The equals sign is looked for first, so "/proxy=host:8080" keeps its colon in the value;
    // "/drive:D" has none and splits at the colon. After "--" a colon never separates.
    if (at == std::string_view::npos && style == OptionStyle::Windows && argument[0] == '/')
        at = body.find(':');
    Option option;
    // Without a separator at is npos and substr takes the whole body. A bare "--" gives an empty
    // name, which the lookup then reports as unknown.
    option.name.assign(body.substr(0, at));
    for (char& c : option.name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (at != std::string_view::npos)
        option.value.emplace(body.substr(at + 1));
    return option;
}

// Matches whole names only, no abbreviations. The pointer goes into the static table, so it stays
// valid after the call.
const OptionInfo* findOption(const std::string& name)
{
    for (const OptionInfo& info : options)
        if (name == info.name)
            return &info;
    return nullptr;
}

// A whole number 0..65535 written with digits only.
std::optional<std::int32_t> portNumber(std::string_view text)
{
    // Five digits at most keep the sum at 99999 or below, so it cannot overflow; the range test at
    // the end then refuses 65536 to 99999. Leading zeros count as digits: "00080" gives 80.
    if (text.empty() || text.size() > 5)
        return std::nullopt;
    std::int32_t port = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        port = port * 10 + (c - '0');
    }
    return port <= 65535 ? std::optional<std::int32_t>(port) : std::nullopt;
}

std::string quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Applies one option with its value; returns the error text, empty when the option was good.
std::string apply(CommandLine& line, const std::string& name, const std::string& value)
{
    UnattendedAnswers& answers = line.answers;
    if (name == "drive") {
        std::string letter = value;
        // Both "d" and "d:" end up as 'D'; "d:\" has three characters and is refused.
        if (letter.size() == 2 && letter[1] == ':')
            letter.pop_back();
        if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
            return Translate("Geen geldige schijf:") + " " + quoted(value);
        answers.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
    } else if (name == "proxy") {
        // The last colon separates host and port, so a host may contain colons itself:
        // "[::1]:8080" gives "[::1]" and 8080. A missing colon, an empty host and an empty port
        // are all refused.
        const std::size_t colon = value.rfind(':');
        const auto port = colon == std::string::npos ? std::nullopt : portNumber(value.substr(colon + 1));
        if (!port || colon == 0)
            return Translate("Geen geldige proxy (HOST:POORT, poort 0 tot 65535):") + " " + quoted(value);
        answers.proxyServer = value.substr(0, colon);
        answers.proxyPort = *port;
    } else if (name == "data") {
        // Unlike option names, this value is compared exactly as typed: "None" is refused.
        if (value != "install" && value != "none")
            return Translate("Geen geldige keuze voor de gegevens (install of none):") + " " + quoted(value);
        answers.installData = value == "install";
    } else if (name == "data-folder") {
        answers.dataFolder = value;
    } else if (name == "proxy-user") {
        answers.proxyUser = value;
    } else if (name == "log") {
        line.logFile = value;
    }
    // A name without a branch above also ends here and counts as good.
    return {};
}

// The options an uninstall takes besides its own; a repair takes these and the proxy's.
bool takenBy(Action action, std::string_view name)
{
    // Both action switches are listed so that an action's own switch passes the check. The data
    // options are missing on purpose of the rule: neither a repair nor an uninstall accepts them.
    for (const std::string_view taken : {"unattended", "uninstall", "repair", "drive", "log", "help"})
        if (name == taken)
            return true;
    return action == Action::Repair && (name == "proxy" || name == "no-proxy" || name == "proxy-user");
}

std::string optionSpelling(const OptionInfo& info, OptionStyle style)
{
    const std::string prefix = style == OptionStyle::Windows ? "/" : "--";
    if (!*info.value)
        return prefix + info.name;
    return prefix + info.name + (style == OptionStyle::Windows ? "=" : " ") + info.value;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments, OptionStyle style)
{
    CommandLine line;
    bool unattended = false;
    bool help = false;
    bool unattendedOnly = false; // an option that only an unattended run takes (--log goes with the window too)
    std::vector<std::string> others;
    std::vector<std::string> given; // the options' names, as known
    for (std::size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
        const auto option = splitOption(arguments[i], style);
        if (!option) {
            others.push_back(arguments[i]);
            continue;
        }
        // The Windows question mark becomes the help entry here, so the later checks see it under
        // the name "help".
        const OptionInfo* info =
            option->name == "?" && style == OptionStyle::Windows ? findOption("help") : findOption(option->name);
        if (!info) {
            line.error = Translate("Onbekende optie:") + " " + quoted(arguments[i]);
            break;
        }
        // Recorded under the table's spelling, which lets isGiven and takenBy compare without
        // regard to how the user typed it.
        given.push_back(info->name);
        if (!*info->value) {
            if (option->value)
                line.error = Translate("Deze optie neemt geen waarde:") + " " + quoted(arguments[i]);
            const std::string_view name = info->name;
            unattended = unattended || name == "unattended";
            help = help || name == "help";
            line.answers.replaceData = line.answers.replaceData || name == "replace-data";
            line.answers.noProxy = line.answers.noProxy || name == "no-proxy";
            unattendedOnly = unattendedOnly || name == "replace-data" || name == "no-proxy";
            continue;
        }
        unattendedOnly = unattendedOnly || std::string_view(info->name) != "log";
        // An attached value wins; otherwise the next argument is consumed, whatever it looks like:
        // "--log --help" logs to a file named "--help". The increment keeps that argument from
        // being read again as an option.
        std::string value;
        if (option->value)
            value = *option->value;
        else if (i + 1 < arguments.size())
            value = arguments[++i];
        else {
            line.error = Translate("Deze optie vraagt een waarde:") + " " + quoted(arguments[i]);
            break;
        }
        // An error text returned here ends the loop through its condition. An option given twice
        // keeps its last value.
        line.error = apply(line, info->name, value);
    }
    const std::string prefix = style == OptionStyle::Windows ? "/" : "--";
    if (line.error.empty() && line.answers.noProxy && line.answers.proxyServer)
        line.error = Translate("Deze opties sluiten elkaar uit:") + " " + quoted(prefix + "proxy") + ", " +
                     quoted(prefix + "no-proxy");
    const auto isGiven = [&given](std::string_view name) {
        return std::find(given.begin(), given.end(), name) != given.end();
    };
    line.action = isGiven("uninstall") ? Action::Uninstall : isGiven("repair") ? Action::Repair : Action::Install;
    line.answers.repair = line.action == Action::Repair;
    if (line.error.empty() && isGiven("uninstall") && isGiven("repair"))
        line.error = Translate("Deze opties sluiten elkaar uit:") + " " + quoted(prefix + "uninstall") + ", " +
                     quoted(prefix + "repair");
    // Names the first unsuitable option in the order given: "--repair --data none" is refused over
    // "--data".
    for (const std::string& name : given)
        if (line.error.empty() && line.action != Action::Install && !takenBy(line.action, name))
            line.error = formatString(Translate("Deze optie geldt niet met %s:"),
                                      prefix + (line.action == Action::Uninstall ? "uninstall" : "repair")) +
                         " " + quoted(prefix + name);
    // a repair runs without a window; an uninstall asks in one unless it runs unattended
    unattended = unattended || line.action == Action::Repair;
    // Uninstall and repair have their own list of accepted options, so "--uninstall --drive D"
    // must not be refused for lacking "--unattended".
    unattendedOnly = unattendedOnly && line.action == Action::Install;
    // The order of the tests decides: an error beats help, and help beats stray arguments, which
    // are refused only in an unattended run. "--drive D" alone is Bad, while "--log x" alone
    // matches no branch and leaves the mode at its initial value.
    if (!line.error.empty())
        line.mode = CommandLine::Mode::Bad;
    else if (help)
        line.mode = CommandLine::Mode::Help;
    else if (unattended && !others.empty())
        line.mode = CommandLine::Mode::Bad, line.error = Translate("Onbekend argument:") + " " + quoted(others.front());
    else if (unattended)
        line.mode = CommandLine::Mode::Unattended;
    else if (unattendedOnly)
        line.mode = CommandLine::Mode::Bad, line.error = Translate("Deze opties gelden alleen met --unattended.");
    return line;
}

std::string usageText(OptionStyle style)
{
    const OptionInfo& unattended = options[0];
    std::string text =
        Translate("Gebruik:") + " Setup " + optionSpelling(unattended, style) + " [" + Translate("opties") + "]\n";
    // The widest spelling sets the column where the help texts start. With "--" style that is
    // "--data install|none" at 19 characters, so "--help" is followed by 19 - 6 + 2 = 15 blanks.
    // Measuring every entry first also keeps the unsigned subtraction below from wrapping.
    std::size_t width = 0;
    for (const OptionInfo& info : options)
        width = std::max(width, optionSpelling(info, style).size());
    for (const OptionInfo& info : options) {
        const std::string spelling = optionSpelling(info, style);
        text += "  " + spelling + std::string(width - spelling.size() + 2, ' ') + Translate(info.help) + "\n";
    }
    text += Translate("Zonder opties opent het venster van de wizard.") + "\n" +
            Translate("Afsluitcode: 0 voltooid, 1 niet voltooid, 2 foute argumenten.") + "\n";
    return text;
}

} // namespace kestrun::wizard
