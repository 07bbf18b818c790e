// UnzipFile: unpacks a downloaded archive into its own folder and removes it
#pragma once

#include <string>

namespace kestrun::archive {

class TZipMaster;

// Extracts the archive at path (the wizard's form or native) into the folder that holds it (only the entries
// chosen with zipMaster.setChosenEntries, when set), then deletes it. On failure throws kestrun::Exception with
// Translate("Unzip Error:") followed by "%d: %s": the engine error code when it is not 0, else Extract's result, and
// the component's error text (see ZipError in ZipMaster.h); the archive then stays.
void UnzipFile(TZipMaster& zipMaster, const std::string& path);

} // namespace kestrun::archive
