// Fetching one file from the download server into a local file
#include "core/net/DownloadFile.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Settings.h"
#include "core/i18n/Translate.h"
#include "core/net/FileStream.h"
#include "core/platform/FileSystem.h"

namespace kestrun {

namespace {

// Hands every piece written to the file to the observer as well.
class ObservedStream : public net::OutputStream
{
public:
    ObservedStream(net::OutputStream& file, net::DownloadObserver& observer) : m_file(file), m_observer(observer)
    {
    }
    void write(const char* data, std::size_t size) override
    {
        m_file.write(data, size);
        m_observer.append(data, size);
    }
    std::uint64_t position() const override
    {
        return m_file.position();
    }
    bool setSize(std::uint64_t size) override
    {
        return m_file.setSize(size);
    }

private:
    net::OutputStream& m_file;
    net::DownloadObserver& m_observer;
};

} // namespace

void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath,
                  net::DownloadObserver* observer)
{
    std::uint64_t size = 0;
    {
        // the local file is created before any byte goes on the wire, so a bad path never reaches the server
        net::TFileStream file(localPath);
        if (observer)
            observer->restart();
        try {
            if (observer) {
                ObservedStream observed(file, *observer);
                http.Get(downloadBaseAddress() + fileName, observed);
            } else {
                http.Get(downloadBaseAddress() + fileName, file);
            }
        } catch (const EIdConnClosedGracefully&) {
            // a 2xx answer other than 200 fails with its status, whether its body arrived whole or not
            const int code = http.ResponseCode();
            if (code <= 200 || code > 299)
                throw;
        }
        if (http.ResponseCode() != 200)
            throw Exception(Translate("HTTP Error:") + formatCodeText(http.ResponseCode(), http.ResponseText()));
        size = file.position();
    }
    if (!observer)
        return;
    try {
        observer->finished(size);
    } catch (const Exception&) {
        platform::deleteFile(localPath); // refused: the file is not left for anyone to use
        throw;
    }
}

} // namespace kestrun
