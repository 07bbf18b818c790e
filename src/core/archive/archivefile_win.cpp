// The archive engine's file access on Windows: wide-character paths, positional reads through the handle
#include "core/archive/ArchiveFile.h"

#include "core/platform/WideText.h"

#include <cerrno>
#include <vector>
#include <windows.h>
#include <winioctl.h>

namespace kestrun::archive {

namespace {

HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The errno value for the thread's last Windows error, so that the texts match the other systems'.
int lastErrno()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

std::wstring wide(const std::string& path)
{
    return platform::widen(path);
}

DWORD attributesOf(const std::string& nativePath)
{
    return GetFileAttributesW(wide(nativePath).c_str());
}

// The volume and the file index of an open file: together they tell it apart from every other file.
bool identify(HANDLE file, uint64_t& volume, uint64_t& index)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    volume = info.dwVolumeSerialNumber;
    index = static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    return true;
}

// Gives file the access rules (the DACL, with its protection from inheritance) of the file model, so that a file that
// replaces model is open to the same users. A file system without access rules (FAT) has none to give.
int copySecurity(const std::wstring& model, const std::wstring& file)
{
    DWORD needed = 0;
    GetFileSecurityW(model.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (needed == 0)
        return 0;
    std::vector<unsigned char> descriptor(needed);
    if (!GetFileSecurityW(model.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed))
        return 0;
    return SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, descriptor.data()) ? 0 : lastErrno();
}

// Clears the read-only attribute of the file at path, whose attributes are these; true when it had it.
bool dropReadOnly(const std::wstring& path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return false;
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return true;
}

} // namespace

InputFile::~InputFile()
{
    if (m_handle != -1)
        CloseHandle(handleOf(m_handle));
}

int InputFile::open(const std::string& nativePath)
{
    const DWORD attributes = attributesOf(nativePath);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return EISDIR;
    // shared for writing too: an archive is unpacked while its download still writes the spans that arrive into it
    // (every entry is checked by its CRC or its proof, whoever writes the file)
    const HANDLE file =
        CreateFileW(wide(nativePath).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastErrno();
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || !identify(file, m_volume, m_index)) {
        const int failure = lastErrno();
        CloseHandle(file);
        return failure;
    }
    m_handle = reinterpret_cast<intptr_t>(file);
    m_size = static_cast<uint64_t>(size.QuadPart);
    return 0;
}

int InputFile::readAt(uint64_t offset, void* out, std::size_t size) const
{
    auto* bytes = static_cast<char*>(out);
    while (size > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD got = 0;
        if (!ReadFile(handleOf(m_handle), bytes, piece, &got, &at))
            return GetLastError() == ERROR_HANDLE_EOF ? EIO : lastErrno();
        if (got == 0)
            return EIO;
        bytes += got;
        offset += got;
        size -= got;
    }
    return 0;
}

bool InputFile::isAt(const std::string& nativePath) const
{
    if (m_handle == -1 || attributesOf(nativePath) == INVALID_FILE_ATTRIBUTES)
        return false; // nothing there: the common case costs no open
    // no access asked: opening only to read the file's identity, whoever holds it open
    const HANDLE file =
        CreateFileW(wide(nativePath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    uint64_t volume = 0, index = 0;
    const bool same = identify(file, volume, index) && volume == m_volume && index == m_index;
    CloseHandle(file);
    return same;
}

int FileWriter::create(const std::string& path, intptr_t& handle)
{
    const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastErrno();
    handle = reinterpret_cast<intptr_t>(file);
    return 0;
}

int FileWriter::write(intptr_t handle, const char* data, std::size_t size)
{
    while (size > 0) {
        const DWORD piece = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handleOf(handle), data, piece, &written, nullptr))
            return lastErrno();
        if (written == 0)
            return EIO;
        data += written;
        size -= written;
    }
    return 0;
}

void FileWriter::flushFileSystem(intptr_t)
{
}

int FileWriter::flush(intptr_t handle)
{
    return FlushFileBuffers(handleOf(handle)) ? 0 : lastErrno();
}

int FileWriter::replace(const std::string& from, const std::string& to)
{
    const std::wstring target = wide(to), source = wide(from);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool oldFile = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (oldFile) {
        if (const int error = copySecurity(target, source))
            return error;
    }
    // a read-only file refuses to be replaced: the attribute goes first, and comes back with the others afterwards
    const bool readOnly = oldFile && dropReadOnly(target, attributes);
    const bool moved = MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    const int failure = moved ? 0 : lastErrno();
    if (oldFile && (moved || readOnly))
        SetFileAttributesW(target.c_str(), attributes); // hidden, system, read-only ... as the old file had them
    return failure;
}

int FileWriter::replaceKeeping(const std::string& from, const std::string& to, const std::string& kept)
{
    const std::wstring target = wide(to), source = wide(from), backup = wide(kept);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return FileWriter::replace(from, to);
    // ReplaceFileW gives the new file the old one's security descriptor and attributes, and keeps the old one as the
    // backup; a read-only file refuses to be replaced, so the attribute goes first and comes back afterwards
    dropReadOnly(target, attributes);
    const bool replaced = ReplaceFileW(target.c_str(), source.c_str(), backup.c_str(),
                                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                                       nullptr);
    const int failure = replaced ? 0 : lastErrno();
    SetFileAttributesW(target.c_str(), attributes);
    if (!replaced && GetFileAttributesW(backup.c_str()) != INVALID_FILE_ATTRIBUTES &&
        GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES)
        MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH); // a half-done replace undone
    return failure;
}

int FileWriter::remove(const std::string& path)
{
    const std::wstring target = wide(path);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        dropReadOnly(target, attributes);
    return DeleteFileW(target.c_str()) ? 0 : lastErrno();
}

int FileWriter::flushFolder(const std::string&)
{
    return 0;
}

int OutputFile::finish(int64_t modificationTime, bool)
{
    // FILETIME counts 100 ns steps from 1601
    const auto ticks = static_cast<uint64_t>((modificationTime + 11644473600LL) * 10000000LL);
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    SetFileTime(handleOf(m_handle), nullptr, nullptr, &time); // a failure loses only the time
    return 0;
}

int OutputFile::close()
{
    if (m_handle == -1)
        return 0;
    const bool closed = CloseHandle(handleOf(m_handle));
    m_handle = -1;
    return closed ? 0 : lastErrno();
}

void OutputFile::discard()
{
    close();
    if (!m_temporary.empty())
        DeleteFileW(wide(m_temporary).c_str());
    m_temporary.clear();
}

int createSparseFile(const std::string& nativePath, uint64_t length)
{
    if (length > static_cast<uint64_t>(INT64_MAX))
        return EFBIG;
    const HANDLE file = CreateFileW(wide(nativePath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastErrno();
    // a file system without sparse files (FAT) writes the zeros itself: the file reads the same, only takes room
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    const int error = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) ? 0 : lastErrno();
    CloseHandle(file);
    return error;
}

int writeSpan(const std::string& nativePath, uint64_t offset, const void* data, std::size_t size)
{
    if (offset > static_cast<uint64_t>(INT64_MAX))
        return EFBIG;
    const HANDLE file = CreateFileW(wide(nativePath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastErrno();
    LARGE_INTEGER start;
    start.QuadPart = static_cast<LONGLONG>(offset);
    int error = SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ? 0 : lastErrno();
    if (error == 0) // the system's own calls, whatever writer the engine's files go through
        error = FileWriter().write(reinterpret_cast<intptr_t>(file), static_cast<const char*>(data), size);
    CloseHandle(file);
    return error;
}

int makeFolder(const std::string& nativePath, bool* created)
{
    const bool made = CreateDirectoryW(wide(nativePath).c_str(), nullptr);
    if (created)
        *created = made;
    if (made)
        return 0;
    const int failure = lastErrno();
    return failure == EEXIST && isFolder(nativePath) ? 0 : failure;
}

bool pathExists(const std::string& nativePath)
{
    return attributesOf(nativePath) != INVALID_FILE_ATTRIBUTES;
}

bool isLink(const std::string& nativePath)
{
    const DWORD attributes = attributesOf(nativePath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isFolder(const std::string& nativePath)
{
    const DWORD attributes = attributesOf(nativePath);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string absolutePath(const std::string& nativePath)
{
    const std::wstring path = wide(nativePath);
    const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0)
        return {};
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length)
        return {};
    full.resize(written);
    return platform::narrow(full);
}

} // namespace kestrun::archive
