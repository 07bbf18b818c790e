// The download's local file on Windows: a file handle of its own, sized through the handle
#include "core/net/FileStream.h"

#include "core/common/Exceptions.h"
#include "core/platform/Paths.h"
#include "core/platform/WideText.h"

#include <algorithm>
#include <climits>
#include <windows.h>

namespace kestrun::net {

namespace {

HANDLE handle(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

bool seek(HANDLE file, std::uint64_t offset)
{
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) != 0;
}

// The system's text for an error code in the user's language, without its closing line break.
std::string systemErrorMessage(DWORD code)
{
    wchar_t text[512] = {};
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  static_cast<DWORD>(std::size(text)), nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    return platform::narrow(std::wstring_view(text, length));
}

} // namespace

TFileStream::TFileStream(const std::string& path, OpenMode mode)
{
    const std::string native = platform::toNative(path);
    const DWORD disposition = mode == OpenMode::Create ? CREATE_ALWAYS : OPEN_ALWAYS;
    // not shared while open: no other program reads a half-written file or writes into it
    const HANDLE file = native.empty() ? INVALID_HANDLE_VALUE
                                       : CreateFileW(platform::widen(native).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                                     nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        raiseCreateError(path);
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        raiseCreateError(path);
    }
    m_file = reinterpret_cast<std::intptr_t>(file);
}

void TFileStream::close() noexcept
{
    CloseHandle(handle(m_file));
}

void TFileStream::write(const char* data, std::size_t size)
{
    if (!seek(handle(m_file), m_position))
        raiseWriteError();
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        DWORD written = 0;
        if (!WriteFile(handle(m_file), data, piece, &written, nullptr) || written == 0)
            raiseWriteError();
        m_position += written;
        data += written;
        size -= written;
    }
}

std::uint64_t TFileStream::length() const
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle(m_file), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

bool TFileStream::readAt(std::uint64_t offset, char* data, std::size_t size) const
{
    // the file position is free to move: every write seeks to its own place first
    if (!seek(handle(m_file), offset))
        return false;
    while (size > 0) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        DWORD got = 0;
        if (!ReadFile(handle(m_file), data, piece, &got, nullptr) || got == 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool TFileStream::canReplace(const std::string& path)
{
    const std::string native = platform::toNative(path);
    if (native.empty())
        return false;
    const HANDLE file = CreateFileW(platform::widen(native).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    return disk;
}

void TFileStream::flush()
{
    if (!FlushFileBuffers(handle(m_file)))
        raiseWriteError();
}

bool TFileStream::replace(const std::string& from, const std::string& to, bool)
{
    const std::string nativeFrom = platform::toNative(from);
    const std::string nativeTo = platform::toNative(to);
    // written through: the move is on the disk when the call returns, not only in the cache
    return !nativeFrom.empty() && !nativeTo.empty() &&
           MoveFileExW(platform::widen(nativeFrom).c_str(), platform::widen(nativeTo).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// SetEndOfFile takes the space without writing it (the C runtime's _chsize writes zeros over all of it); a size
// the disk cannot hold fails here, before any byte is fetched
bool TFileStream::resize(std::uint64_t size)
{
    if (size > static_cast<std::uint64_t>(LLONG_MAX))
        return false;
    if (seek(handle(m_file), size) && SetEndOfFile(handle(m_file)))
        return true;
    const DWORD error = GetLastError();
    if (size <= std::max(m_size, m_position))
        return false;
    const std::string text = systemErrorMessage(error);
    if (text.empty())
        raiseWriteError();
    throw Exception(text);
}

// The disk gives the room for the larger size at once (SetEndOfFile), so a full disk is found before any byte arrives;
// the file is cut back to what it held.
bool TFileStream::hasRoomFor(std::uint64_t size)
{
    const std::uint64_t held = length();
    if (size <= held)
        return true;
    const bool room = resize(size);
    if (!resize(held))
        raiseWriteError();
    return room;
}

} // namespace kestrun::net
