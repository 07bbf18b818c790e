// Fetching one file from the download server into a local file
#pragma once

#include "core/net/DownloadObserver.h"
#include "core/net/TIdHTTP.h"

#include <string>

namespace kestrun {

// Creates (or empties) the file at localPath, then GETs downloadBaseAddress() + fileName into it with http.
// Raises EFCreateError "Cannot create file %s" (nothing sent) when the file cannot be created, Exception
// "HTTP Error:%d: %s" for a 2xx answer other than 200 (also when its body is cut short), and the client's errors
// otherwise. The file is always closed; after a failure it holds what arrived. An observer sees every byte written
// and judges the whole file after a 200 answer: when it refuses the file, the file is removed and its exception passes.
void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath,
                  net::DownloadObserver* observer = nullptr);

} // namespace kestrun
