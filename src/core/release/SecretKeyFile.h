// The maker's secret signing key in a file of its own that only its owner may read
//
//     kestrun-release secret key 1
//     <the 32-byte Ed25519 seed, 64 lower-case hex digits>
#pragma once

#include "core/release/Ed25519.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrun::release {

// Creates the file at path with owner-only access (mode 0600; on Windows a protected access list that grants the
// owner alone) and writes secret into it. Throws std::runtime_error "<path> exists" when anything is at path, and
// "cannot create <path>: <system's text>" or "cannot write <path>: <system's text>" when it fails; a file that was
// created but could not be written whole is removed.
void writeSecretKeyFile(const std::filesystem::path& path, const SecretKey& secret);

// The secret key in the file at path. Throws std::runtime_error "cannot read <path>", "<path> is not a
// kestrun-release secret key file", or ownerOnlyProblem's text when others than its owner may open it.
SecretKey readSecretKeyFile(const std::filesystem::path& path);

// The platform's parts: creates path with owner-only access, failing when it exists, and writes content.
void createOwnerOnlyFile(const std::filesystem::path& path, std::string_view content);
// On POSIX, when the group or others have any access to the file at path: "<path> is open to others than its owner
// (mode 0644); make it private with: chmod 600 <path>", or "cannot read <path>: <system's text>" when its mode cannot
// be read. Else, and on Windows, the empty text.
std::string ownerOnlyProblem(const std::filesystem::path& path);

} // namespace kestrun::release
