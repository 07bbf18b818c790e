// Fetching one file from the download server into a local file
#include "core/net/DownloadFile.h"

#include "core/common/Exceptions.h"
#include "core/common/Format.h"
#include "core/common/Settings.h"
#include "core/i18n/Translate.h"
#include "core/net/FileStream.h"

namespace kestrun {

void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath)
{
    // the local file is created before any byte goes on the wire, so a bad path never reaches the server
    net::TFileStream file(localPath);
    try {
        http.Get(downloadBaseAddress() + fileName, file);
    } catch (const EIdConnClosedGracefully&) {
        // a 2xx answer other than 200 fails with its status, whether its body arrived whole or not
        const int code = http.ResponseCode();
        if (code <= 200 || code > 299)
            throw;
    }
    if (http.ResponseCode() != 200)
        throw Exception(Translate("HTTP Error:") + formatCodeText(http.ResponseCode(), http.ResponseText()));
}

} // namespace kestrun
