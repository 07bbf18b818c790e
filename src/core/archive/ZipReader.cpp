// The libarchive reader set up for seekable zip archives
#include "core/archive/ZipReader.h"

#include "core/archive/DecryptedZipView.h"
#include "core/common/SystemError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kestrun::archive {

namespace {

// Large enough that reading is not the bottleneck of inflating, small enough to stay flat in memory.
constexpr std::size_t kReadBlockSize = 1024 * 1024;

} // namespace

ZipReader::~ZipReader()
{
    if (m_archive)
        archive_read_free(m_archive);
}

bool ZipReader::open(const std::string& nativePath, const std::string& password,
                     archive_passphrase_callback* passwordRequest, void* requestData)
{
    // libarchive's own text for a missing file names the mapped path; the caller shows the path as given
    if (std::FILE* probe = std::fopen(nativePath.c_str(), "rb")) {
        std::fclose(probe);
    } else {
        m_openFailure = systemErrorText(errno);
        return false;
    }
    std::error_code error;
    if (std::filesystem::is_directory(nativePath, error)) {
        m_openFailure = systemErrorText(EISDIR);
        return false;
    }
    return create(password, passwordRequest, requestData) &&
           archive_read_open_filename(m_archive, nativePath.c_str(), kReadBlockSize) == ARCHIVE_OK;
}

bool ZipReader::openView(DecryptedZipView& view, const std::string& password,
                         archive_passphrase_callback* passwordRequest, void* requestData)
{
    return create(password, passwordRequest, requestData) && view.openIn(m_archive) == ARCHIVE_OK;
}

bool ZipReader::create(const std::string& password, archive_passphrase_callback* passwordRequest, void* requestData)
{
    m_archive = archive_read_new();
    if (!m_archive) {
        m_openFailure = "Out of memory";
        return false;
    }
    archive_read_support_format_zip_seekable(m_archive);
    if (!password.empty())
        archive_read_add_passphrase(m_archive, password.c_str());
    if (passwordRequest)
        archive_read_set_passphrase_callback(m_archive, requestData, passwordRequest);
    return true;
}

bool ZipReader::isEmptyZip(const std::string& nativePath)
{
    constexpr long kEndRecordSize = 22;
    std::FILE* file = std::fopen(nativePath.c_str(), "rb");
    if (!file)
        return false;
    unsigned char record[kEndRecordSize] = {};
    const bool read =
        std::fseek(file, -kEndRecordSize, SEEK_END) == 0 && std::fread(record, 1, sizeof record, file) == sizeof record;
    std::fclose(file);
    // signature "PK\5\6", then the entry counts of this disk and of the whole archive at 8 and 10
    return read && std::memcmp(record, "PK\5\6", 4) == 0 && record[8] == 0 && record[9] == 0 && record[10] == 0 &&
           record[11] == 0;
}

struct archive* ZipReader::handle() const
{
    return m_archive;
}

std::string ZipReader::errorText() const
{
    if (!m_openFailure.empty())
        return m_openFailure;
    const char* text = m_archive ? archive_error_string(m_archive) : nullptr;
    return text && *text ? text : "Damaged archive";
}

} // namespace kestrun::archive
