// The download's local file: the parts every platform shares
#include "core/net/FileStream.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/i18n/Translate.h"

namespace kestrun::net {

TFileStream::~TFileStream()
{
    // a transfer that ended early leaves no announced length behind, however it ended
    if (m_size > m_position)
        resize(m_position);
    close();
}

std::uint64_t TFileStream::position() const
{
    return m_position;
}

bool TFileStream::setSize(std::uint64_t size)
{
    if (!resize(size))
        return false;
    m_size = size;
    return true;
}

void TFileStream::truncate(std::uint64_t size)
{
    if (!resize(size))
        raiseWriteError();
    m_position = size;
    m_size = size;
}

void TFileStream::raiseCreateError(const std::string& path)
{
    throw EFCreateError(formatString(Translate("Cannot create file %s"), path));
}

void TFileStream::raiseWriteError()
{
    throw Exception(Translate("Stream write error"));
}

} // namespace kestrun::net
