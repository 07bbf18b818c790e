// The archive engine's file access on POSIX systems
#include "core/archive/ArchiveFile.h"

#include "core/platform/Durability.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrun::archive {

namespace {

int descriptor(intptr_t handle)
{
    return static_cast<int>(handle);
}

} // namespace

InputFile::~InputFile()
{
    if (m_handle >= 0)
        ::close(descriptor(m_handle));
}

int InputFile::open(const std::string& nativePath)
{
    const int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat info
    {
    };
    const int failure = ::fstat(fd, &info) != 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
    if (failure != 0) {
        ::close(fd);
        return failure;
    }
    m_handle = fd;
    m_size = static_cast<uint64_t>(info.st_size);
    m_volume = static_cast<uint64_t>(info.st_dev);
    m_index = static_cast<uint64_t>(info.st_ino);
    m_name = nativePath.substr(nativePath.rfind('/') + 1);
    return 0;
}

int InputFile::readAt(uint64_t offset, void* out, std::size_t size) const
{
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::pread(descriptor(m_handle), bytes, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO;
        bytes += got;
        offset += static_cast<uint64_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return 0;
}

bool InputFile::isAt(const std::string& nativePath) const
{
    // only an entry of the file's own name in its folder can take its place (another hard link is another name):
    // other names need no look at the disk
    const std::string_view name = std::string_view(nativePath).substr(nativePath.rfind('/') + 1);
    const auto sameLetter = [](char a, char b) {
        const auto lower = static_cast<unsigned char>(a | 0x20);
        return a == b || ((a ^ b) == 0x20 && lower >= 'a' && lower <= 'z'); // ASCII letters in either case
    };
    if (!std::equal(name.begin(), name.end(), m_name.begin(), m_name.end(), sameLetter))
        return false;
    struct stat info
    {
    };
    return m_handle >= 0 && ::lstat(nativePath.c_str(), &info) == 0 && static_cast<uint64_t>(info.st_dev) == m_volume &&
           static_cast<uint64_t>(info.st_ino) == m_index;
}

int FileWriter::create(const std::string& path, intptr_t& handle)
{
    // O_EXCL also refuses a symbolic link of that name, dangling or not
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    handle = fd;
    return 0;
}

int FileWriter::write(intptr_t handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor(handle), data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void FileWriter::flushFileSystem(intptr_t handle)
{
    // one journal commit and one cache flush of the disk for the whole batch, where each fdatasync would cost both
    ::syncfs(descriptor(handle));
}

int FileWriter::flush(intptr_t handle)
{
    return ::fdatasync(descriptor(handle)) == 0 ? 0 : errno;
}

int FileWriter::replace(const std::string& from, const std::string& to)
{
    // rename replaces a symbolic link at the target itself, and a reader of the target sees the old file or the
    // new one, never a part
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int FileWriter::replaceKeeping(const std::string& from, const std::string& to, const std::string& kept)
{
    if (::link(to.c_str(), kept.c_str()) != 0) {
        if (errno != EPERM && errno != EMLINK && errno != ENOTSUP && errno != EXDEV)
            return errno;
        std::error_code copied; // a file system without links (FAT): a copy
        if (!std::filesystem::copy_file(to, kept, copied))
            return copied ? copied.value() : EEXIST;
    }
    const int error = FileWriter::replace(from, to);
    if (error != 0)
        ::unlink(kept.c_str());
    return error;
}

int FileWriter::remove(const std::string& path)
{
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int FileWriter::flushFolder(const std::string& folder)
{
    return platform::flushToDisk(folder).value(); // errno values on POSIX systems
}

int OutputFile::finish(int64_t modificationTime, bool toBeFlushed)
{
    const int fd = descriptor(m_handle);
    // the new file keeps the permissions of the one it replaces (a symbolic link there is replaced, not followed);
    // set-user-ID and set-group-ID stay behind with the old content
    struct stat old
    {
    };
    if (::lstat(m_target.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fchmod(fd, old.st_mode & 0777) != 0)
        return errno;
    const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(modificationTime), 0}};
    ::futimens(fd, times); // a failure loses only the time
    // Linux starts the write-back now, so that the flushes of a batch find most of their data already written
    if (toBeFlushed)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return 0;
}

int OutputFile::close()
{
    if (m_handle < 0)
        return 0;
    const int closed = ::close(descriptor(m_handle));
    m_handle = -1;
    return closed == 0 ? 0 : errno;
}

void OutputFile::discard()
{
    close();
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

int createSparseFile(const std::string& nativePath, uint64_t length)
{
    if (length > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return EFBIG;
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    const int error = ::ftruncate(fd, static_cast<off_t>(length)) != 0 ? errno : 0;
    return ::close(fd) != 0 && error == 0 ? errno : error;
}

int writeSpan(const std::string& nativePath, uint64_t offset, const void* data, std::size_t size)
{
    if (offset > static_cast<uint64_t>(std::numeric_limits<off_t>::max()))
        return EFBIG;
    const int fd = ::open(nativePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
    if (error == 0) // the system's own calls, whatever writer the engine's files go through
        error = FileWriter().write(fd, static_cast<const char*>(data), size);
    return ::close(fd) != 0 && error == 0 ? errno : error;
}

int makeFolder(const std::string& nativePath, bool* created)
{
    const bool made = ::mkdir(nativePath.c_str(), 0777) == 0;
    if (created)
        *created = made;
    if (made)
        return 0;
    const int failure = errno;
    return failure == EEXIST && isFolder(nativePath) ? 0 : failure;
}

bool pathExists(const std::string& nativePath)
{
    struct stat info
    {
    };
    return ::lstat(nativePath.c_str(), &info) == 0;
}

bool isLink(const std::string& nativePath)
{
    struct stat info
    {
    };
    return ::lstat(nativePath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

bool isFolder(const std::string& nativePath)
{
    struct stat info
    {
    };
    return ::stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string absolutePath(const std::string& nativePath)
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(nativePath, error);
    return error ? std::string() : path.string();
}

} // namespace kestrun::archive
