// Creating the secret key file on Windows: CREATE_NEW with a protected access list that grants its owner alone
#include "core/release/SecretKeyFile.h"

#include <windows.h> // first: sddl.h uses its types

#include <sddl.h>
#include <stdexcept>
#include <string>

namespace kestrun::release {

namespace {

// The tool's texts stay English whatever the system's language: the error's number, not the system's text.
std::string systemText(DWORD code)
{
    return "Windows error " + std::to_string(code);
}

} // namespace

void createOwnerOnlyFile(const std::filesystem::path& path, std::string_view content)
{
    // P: no access inherited from the folder; OW: the file's owner, full access; nobody else is listed
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        throw std::runtime_error("cannot create " + path.string() + ": " + systemText(GetLastError()));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD createError = GetLastError();
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) {
        if (createError == ERROR_FILE_EXISTS || createError == ERROR_ALREADY_EXISTS)
            throw std::runtime_error(path.string() + " exists");
        throw std::runtime_error("cannot create " + path.string() + ": " + systemText(createError));
    }
    DWORD written = 0;
    bool whole = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                 written == content.size();
    const DWORD writeError = GetLastError();
    whole = FlushFileBuffers(file) && whole;
    whole = CloseHandle(file) && whole;
    if (!whole) {
        DeleteFileW(path.c_str());
        throw std::runtime_error("cannot write " + path.string() + ": " + systemText(writeError));
    }
}

std::string ownerOnlyProblem(const std::filesystem::path&)
{
    return {}; // the key file's access list is made owner-only at its creation; Windows has no mode bits to check
}

} // namespace kestrun::release
