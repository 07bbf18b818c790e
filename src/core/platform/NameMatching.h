// Names below a folder matched the way a Windows drive matches them: without regard to case
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrun::platform {

// nativeBase followed by relativePath ("/" and "\" both separate components), where every component that names
// nothing under its exact spelling takes the spelling of an existing name that matches it without regard to ASCII
// case (the first in byte order when several do); components that match nothing keep the spelling given, and so do
// "." and "..". The result has "/" separators and keeps a trailing separator of relativePath; a relativePath with
// no component gives nativeBase with one "/" at its end. On Windows the file system matches names itself: the path
// is only joined.
std::string resolveBelow(std::string_view nativeBase, std::string_view relativePath);

// resolveBelow for many paths below one folder, such as the entries of an archive: each existing folder is listed
// at most once, and every path resolved counts as existing from then on with the spelling returned, because the
// caller creates what is new.
class NameResolver
{
public:
    explicit NameResolver(std::string nativeBase);
    ~NameResolver();
    NameResolver(const NameResolver&) = delete;
    NameResolver& operator=(const NameResolver&) = delete;

    // relativePath (components without "." or "..", separated by "/") with each component resolved; relative to
    // the base folder, with "/" separators.
    std::string resolve(std::string_view relativePath);

private:
    struct Folders;
    std::string m_base;
    std::unique_ptr<Folders> m_folders;
};

} // namespace kestrun::platform
