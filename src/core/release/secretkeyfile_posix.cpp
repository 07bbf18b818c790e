// The secret key file on POSIX: created with O_EXCL and mode 0600 from the start, and used only while it keeps it
#include "core/release/SecretKeyFile.h"

#include "core/common/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun::release {

void createOwnerOnlyFile(const std::filesystem::path& path, std::string_view content)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) {
        const int error = errno;
        if (error == EEXIST)
            throw std::runtime_error(path.string() + " exists");
        throw std::runtime_error("cannot create " + path.string() + ": " + systemErrorText(error));
    }
    // the umask may only take bits away; fchmod makes sure of the mode whatever it is
    int error = ::fchmod(file, 0600) == 0 ? 0 : errno;
    for (std::size_t done = 0; !error && done < content.size();) {
        const ssize_t n = ::write(file, content.data() + done, content.size() - done);
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n == 0 || errno != EINTR)
            error = n == 0 ? EIO : errno;
    }
    if (!error && ::fsync(file) != 0)
        error = errno;
    if (::close(file) != 0 && !error)
        error = errno;
    if (error) {
        ::unlink(path.c_str());
        throw std::runtime_error("cannot write " + path.string() + ": " + systemErrorText(error));
    }
}

std::string ownerOnlyProblem(const std::filesystem::path& path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0)
        return "cannot read " + path.string() + ": " + systemErrorText(errno);
    if ((status.st_mode & 077) == 0)
        return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return path.string() + " is open to others than its owner (mode " + mode + "); make it private with: chmod 600 " +
           path.string();
}

} // namespace kestrun::release
