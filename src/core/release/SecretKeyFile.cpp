// The maker's secret signing key in a file of its own that only its owner may read
#include "core/release/SecretKeyFile.h"

#include "core/release/Hex.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace kestrun::release {

namespace {

constexpr std::string_view kFirstLine = "kestrun-release secret key 1\n";

} // namespace

void writeSecretKeyFile(const std::filesystem::path& path, const SecretKey& secret)
{
    createOwnerOnlyFile(path, std::string(kFirstLine) + toHex(secret) + '\n');
}

SecretKey readSecretKeyFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // a secret key file is 94 bytes: anything much larger is not one, and is not read whole
    char buffer[256];
    if (file)
        file.read(buffer, sizeof buffer);
    if (!file.is_open() || file.bad())
        throw std::runtime_error("cannot read " + path.string());
    const std::string text(buffer, static_cast<std::size_t>(file.gcount()));
    const std::size_t keyAt = kFirstLine.size();
    const auto secret = text.size() == keyAt + 65 && text.starts_with(kFirstLine) && text.back() == '\n'
                            ? fromHex<32>(std::string_view(text).substr(keyAt, 64))
                            : std::nullopt;
    if (!secret)
        throw std::runtime_error(path.string() + " is not a kestrun-release secret key file");
    if (const std::string problem = ownerOnlyProblem(path); !problem.empty())
        throw std::runtime_error(problem);
    return *secret;
}

} // namespace kestrun::release
