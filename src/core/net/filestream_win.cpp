// The download's local file on Windows
#include "core/net/FileStream.h"

#include "core/platform/Paths.h"
#include "core/platform/WideText.h"

#include <climits>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace kestrun::net {

TFileStream::TFileStream(const std::string& path)
{
    const std::string native = platform::toNative(path);
    m_fd = native.empty() ? -1
                          : ::_wopen(platform::widen(native).c_str(),
                                     _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (m_fd < 0)
        raiseCreateError(path);
    struct _stat64 info
    {
    };
    if (::_fstat64(m_fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        ::_close(m_fd);
        raiseCreateError(path);
    }
}

TFileStream::~TFileStream()
{
    ::_close(m_fd);
}

void TFileStream::write(const char* data, std::size_t size)
{
    if (::_lseeki64(m_fd, static_cast<__int64>(m_position), SEEK_SET) < 0)
        raiseWriteError();
    while (size > 0) {
        const unsigned piece = size > INT_MAX ? INT_MAX : static_cast<unsigned>(size);
        const int written = ::_write(m_fd, data, piece);
        if (written <= 0)
            raiseWriteError();
        m_position += static_cast<std::uint64_t>(written);
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

bool TFileStream::setSize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    return ::_chsize_s(m_fd, static_cast<__int64>(size)) == 0;
}

} // namespace kestrun::net
