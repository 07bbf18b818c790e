// One libarchive reader over a zip archive opened by file name, so that its central directory is used
#pragma once

#include <archive.h>
#include <string>

namespace kestrun::archive {

class DecryptedZipView;

class ZipReader
{
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // Opens the archive at nativePath for reading its entries; the password (when not empty) is tried on
    // encrypted entries, and once it fails, passwordRequest (when given) is asked for another. False on
    // failure, with the reason in errorText().
    bool open(const std::string& nativePath, const std::string& password,
              archive_passphrase_callback* passwordRequest = nullptr, void* requestData = nullptr);

    // Opens a prepared decrypting view of the archive in the same way.
    bool openView(DecryptedZipView& view, const std::string& password,
                  archive_passphrase_callback* passwordRequest = nullptr, void* requestData = nullptr);

    // True for a zip archive that holds no entries: only an end record. libarchive sees no archive in it.
    static bool isEmptyZip(const std::string& nativePath);

    struct archive* handle() const;
    // libarchive's text for the latest failure, or a text of our own when it gave none.
    std::string errorText() const;

private:
    bool create(const std::string& password, archive_passphrase_callback* passwordRequest, void* requestData);

    struct archive* m_archive = nullptr;
    std::string m_openFailure;
};

} // namespace kestrun::archive
