// Fetching one file from the download server into a local file, tried again and continued where a network cuts it
#pragma once

#include "core/net/DownloadObserver.h"
#include "core/net/TIdHTTP.h"

#include <string>

namespace kestrun {

// What becomes of a downloaded file once it is in place.
enum class FileUse {
    Kept,     // it stays (a program library): its bytes are on the disk before it takes its place, so that a power
              // cut leaves the old file or the new one, whole
    ReadOnce, // it is read and removed (an archive once unpacked): a power cut costs only the download
};

// GETs downloadBaseAddress() + fileName with http into "<localPath>.part" and, once whole and accepted by observer,
// renames it over localPath; localPath keeps what it held until then. A transfer that a network fault ends
// (isNetworkFault) is tried again under http.Retry, after a pause that http.OnRetryWait reports, and continued with
// "Range" and "If-Range" where the server named a version of the file; a partial file that an earlier run left
// with its side file is continued the same way. The first request of a file with nothing to continue carries no
// "Range". Raises EFCreateError "Cannot create file %s" with localPath (nothing sent) when the file there cannot be
// replaced, Exception "HTTP Error:%d: %s" for a 2xx answer it cannot use (also when its body is cut short), what
// observer raises to refuse the file (which is then removed), and otherwise the error of the last try. After a
// failure the partial file and its side file stay for the next try. A file pieced together from several answers that
// observer refuses is fetched once more from byte 0 before its refusal stands.
void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath,
                  net::DownloadObserver* observer = nullptr, FileUse use = FileUse::Kept);

} // namespace kestrun
