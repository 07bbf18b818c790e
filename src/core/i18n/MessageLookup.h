// The message lookup: the language chosen at set-up, the catalogue found at the first lookup, and Translate
#pragma once

#include "core/i18n/MoCatalogue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun::i18n {

// Shows a warning to the user (a box without owner with one OK button); caption and text are UTF-8.
using WarningHandler = std::function<void(const std::string& caption, const std::string& text)>;

// True when the header's "Content-Type: " line (name in any case) declares charset=UTF-8 (in any case).
bool headerDeclaresUtf8(std::string_view header);

// The lookup for one language. The catalogue <executableFolder>/locale/<code>/LC_MESSAGES/default.mo, else
// the same under the code's first two characters, is searched at the first translate() only and kept open.
// A catalogue without charset=UTF-8 is dropped and the warning handler called once. Safe to call from
// several threads, and from inside the warning handler (which then gets ids back unchanged).
class MessageLookup
{
public:
    MessageLookup(std::string executableFolder, std::string languageCode, WarningHandler warningHandler);

    const std::string& languageCode() const;

    // The translation of id (CRs removed before the search; a CR put before each LF of the translation
    // that does not follow one), or id unchanged when there is no usable catalogue or no entry.
    std::string translate(std::string_view id);

    // The path of the catalogue in use; empty when there is none (or before the first translate()).
    std::string cataloguePath();

private:
    // The warning text when the catalogue found is refused; std::nullopt otherwise.
    std::optional<std::string> openCatalogue();

    const std::string m_executableFolder;
    const std::string m_languageCode;
    const WarningHandler m_warningHandler;
    std::mutex m_mutex;
    bool m_searched = false;
    std::optional<MoCatalogue> m_catalogue;
    std::string m_cataloguePath;
};

// Chooses the language (the environment variable "LANG", else the user's locale) and installs the
// process-wide lookup used by kestrun::Translate. executableFolder is the program's native folder (UTF-8).
void setUpMessageLookup(std::string executableFolder, WarningHandler warningHandler);

// The language code chosen at set-up; "C" when the lookup is not set up.
std::string languageCode();

// The process-wide lookup; nullptr when none is installed.
std::shared_ptr<MessageLookup> currentMessageLookup();

// Replaces the process-wide lookup (nullptr removes it, so that Translate returns every id unchanged);
// returns the one it replaces.
std::shared_ptr<MessageLookup> installMessageLookup(std::shared_ptr<MessageLookup> lookup);

} // namespace kestrun::i18n
