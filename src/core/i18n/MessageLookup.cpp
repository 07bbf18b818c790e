// The message lookup: the language chosen at set-up, the catalogue found at the first lookup, and Translate
#include "core/i18n/MessageLookup.h"

#include "core/i18n/LanguageCode.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kestrun::i18n {

namespace {

// Finds one gettext catalogue for the user's language and answers text lookups from it. The
// process-wide lookup is a shared_ptr guarded by globalMutex, so callers take a copy and go on
// without that lock. The first translate() searches for the catalogue under the lookup's own
// mutex, and later calls reuse the outcome, found or not. Ids lose their carriage returns before
// the search and translations regain them after it. A refused catalogue produces a warning, which
// is passed on only once the mutex is released.
const char kWarningCaption[] = "Localization problem";

std::string upperCased(std::string_view text)
{
    std::string result(text);
    // Only a to z change, whatever the C locale, so the bytes of multi-byte UTF-8 characters pass
    // through as they are.
    std::transform(result.begin(), result.end(), result.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return result;
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    // The overload with an error_code gives false for a missing or unreachable path instead of
    // throwing. Going through u8string makes the bytes count as UTF-8 rather than as the
    // platform's narrow encoding.
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

std::string withoutCarriageReturns(std::string_view text)
{
    std::string result(text);
    result.erase(std::remove(result.begin(), result.end(), '\r'), result.end());
    return result;
}

std::string withCarriageReturnsBeforeLineFeeds(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that already has its carriage return gets no second one: "a\nb\r\n" becomes
        // "a\r\nb\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

std::mutex globalMutex;
std::shared_ptr<MessageLookup> globalLookup;

} // namespace

bool headerDeclaresUtf8(std::string_view header)
{
    static constexpr std::string_view name = "CONTENT-TYPE: ";
    while (!header.empty()) {
        const std::size_t end = std::min(header.find('\n'), header.size());
        const std::string_view line = header.substr(0, end);
        // The step past the line feed is clamped, because on a last line without one end equals
        // the size and removing one byte more would be undefined.
        header.remove_prefix(std::min(end + 1, header.size()));
        // The first matching line decides and later ones are not read. Trimming and capitals turn
        // " text/plain; charset=utf-8\r" into "TEXT/PLAIN; CHARSET=UTF-8", which is then searched
        // for the charset.
        if (line.size() >= name.size() && upperCased(line.substr(0, name.size())) == name)
            return upperCased(trimmed(line.substr(name.size()))).find("CHARSET=UTF-8") != std::string::npos;
    }
    return false;
}

MessageLookup::MessageLookup(std::string executableFolder, std::string languageCode, WarningHandler warningHandler)
    : m_executableFolder(std::move(executableFolder)), m_languageCode(std::move(languageCode)),
      m_warningHandler(std::move(warningHandler))
{
}

// Needs no lock, since the member is const; the reference lasts as long as the lookup does.
const std::string& MessageLookup::languageCode() const
{
    return m_languageCode;
}

// Runs with m_mutex held by translate(), as it writes shared members. m_catalogue and
// m_cataloguePath are set together after the last check, so a refused catalogue leaves both empty.
std::optional<std::string> MessageLookup::openCatalogue()
{
    // The code is cut at its first ".", so it cannot climb out of the locale folder with "..".
    // The path keeps the delimiter the executable folder is written with.
    std::string base = m_executableFolder;
    const std::size_t lastDelimiter = base.find_last_of("/\\");
    const char delimiter = lastDelimiter == std::string::npos
                               ? static_cast<char>(std::filesystem::path::preferred_separator)
                               : base[lastDelimiter];
    // An empty folder gets no delimiter: "locale/..." stays relative, while "/locale/..." would
    // start at the root.
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += delimiter;
    base += "locale";
    base += delimiter;
    const auto pathFor = [&](std::string_view code) {
        return base + std::string(code) + delimiter + "LC_MESSAGES" + delimiter + "default.mo";
    };
    std::string path = pathFor(m_languageCode);
    if (!isRegularFile(path)) {
        // "nl_BE" falls back to "nl" here. A code of two characters or fewer is taken whole, so
        // the same path is just tested again.
        path = pathFor(std::string_view(m_languageCode).substr(0, 2));
        if (!isRegularFile(path))
            return std::nullopt;
    }
    // A file that cannot be read as a catalogue is the same as no catalogue.
    std::optional<MoCatalogue> catalogue = MoCatalogue::load(path);
    if (!catalogue)
        return std::nullopt;
    if (!headerDeclaresUtf8(catalogue->header()))
        return "The translation for the language code " + m_languageCode + " (in " + path +
               ") does not have charset=utf-8 in its Content-Type. Translations are turned off.";
    m_catalogue = std::move(catalogue);
    m_cataloguePath = std::move(path);
    return std::nullopt;
}

std::string MessageLookup::translate(std::string_view id)
{
    std::optional<std::string> warning;
    std::optional<std::string> translation;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_searched) {
            // Set before the search, so a failed search is not repeated and a call made from the
            // warning handler does not start another.
            m_searched = true;
            warning = openCatalogue();
        }
        // find() returns a view into the catalogue's bytes; it is turned into a string of its own
        // while the lock is still held.
        if (m_catalogue)
            if (const auto found = m_catalogue->find(withoutCarriageReturns(id)))
                translation = withCarriageReturnsBeforeLineFeeds(*found);
    }
    // Outside the lock: the handler may show a box whose own texts come back through this lookup.
    if (warning && m_warningHandler)
        m_warningHandler(kWarningCaption, *warning);
    // Without a translation the caller gets id as it was passed, carriage returns included, not
    // the stripped form used for the search.
    return translation ? std::move(*translation) : std::string(id);
}

std::string MessageLookup::cataloguePath()
{
    // A first translate() on another thread may be writing the path, so it is copied under the
    // same mutex.
    const std::lock_guard lock(m_mutex);
    return m_cataloguePath;
}

void setUpMessageLookup(std::string executableFolder, WarningHandler warningHandler)
{
    installMessageLookup(
        std::make_shared<MessageLookup>(std::move(executableFolder), userLanguageCode(), std::move(warningHandler)));
}

std::shared_ptr<MessageLookup> currentMessageLookup()
{
    const std::lock_guard lock(globalMutex);
    return globalLookup;
}

std::string languageCode()
{
    // The local shared_ptr keeps the lookup alive while its code is copied, even if another thread
    // installs a new one meanwhile.
    const auto lookup = currentMessageLookup();
    return lookup ? lookup->languageCode() : "C";
}

std::shared_ptr<MessageLookup> installMessageLookup(std::shared_ptr<MessageLookup> lookup)
{
    const std::lock_guard lock(globalMutex);
    // After the swap the parameter holds the former lookup. Handing it back means its last
    // reference is not dropped while globalMutex is held.
    std::swap(globalLookup, lookup);
    return lookup;
}

} // namespace kestrun::i18n
