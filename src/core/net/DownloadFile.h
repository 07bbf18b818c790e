// Fetching one file from the download server into a local file
#pragma once

#include "core/net/TIdHTTP.h"

#include <string>

namespace kestrun {

// Creates (or empties) the file at localPath, then GETs downloadBaseAddress() + fileName into it with http.
// Raises EFCreateError "Cannot create file %s" (nothing sent) when the file cannot be created, Exception
// "HTTP Error:%d: %s" for a 2xx answer other than 200 (also when its body is cut short), and the client's errors
// otherwise. The file is always closed and never deleted; after a failure it holds what arrived.
void DownloadFile(net::TIdHTTP& http, const std::string& fileName, const std::string& localPath);

} // namespace kestrun
