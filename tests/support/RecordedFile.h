// A file as an installation's record lists it, made from its content
#pragma once

#include "core/release/Sha256.h"
#include "core/sync/InstallRecord.h"

#include <string>

namespace kestrun::test {

inline sync::RecordedFile recordedFile(const std::string& path, const std::string& content)
{
    release::Sha256 hash;
    hash.append(content.data(), content.size());
    return {path, content.size(), hash.digest(), 0};
}

} // namespace kestrun::test
