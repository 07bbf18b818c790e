// The fixed settings of the wizard that come with the build
#pragma once

#include <string>

namespace kestrun {

// The program's version ("1.0").
std::string programVersion();

// The maker of the program, as the system's list of installed programs names it ("Kestrun").
std::string publisherName();

// The HTTP address of the download folder, ending with "/velor07/"; the environment variable
// KESTRUN_DOWNLOAD_BASE, when set and not empty, replaces the built-in value.
std::string downloadBaseAddress();
// The download address the build carries, whatever the environment says.
std::string builtInDownloadBaseAddress();

// True when the build carries the maker's release key, so that every file is checked before use.
bool releaseKeyBuiltIn();

// The password of the encrypted archive entries. Never print, log or show it.
std::string archivePassword();

// The maker's Ed25519 public key (64 hex digits) that every downloaded file is checked against; empty when the build
// has none. Nothing at run time changes it.
std::string releaseKey();

} // namespace kestrun
