// Test catalogues: PO text made from a list of entries and compiled by the real msgfmt
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrun::test {

using CatalogueEntries = std::vector<std::pair<std::string, std::string>>; // id, translation (UTF-8)

// A PO file with a header declaring contentType and the given entries (texts escaped for PO).
std::string poText(const CatalogueEntries& entries, const std::string& contentType = "text/plain; charset=UTF-8");

// Compiles poText(...) with msgfmt into moPath (parent folders created) in the given byte order;
// fails the current test when msgfmt fails.
void compileCatalogue(const std::string& moPath, const CatalogueEntries& entries,
                      const std::string& contentType = "text/plain; charset=UTF-8", bool bigEndian = false);

// Compiles an existing PO file with "msgfmt --check"; true on success.
bool compilePoFile(const std::string& poPath, const std::string& moPath, bool bigEndian = false);

} // namespace kestrun::test
