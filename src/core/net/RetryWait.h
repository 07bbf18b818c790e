// The pause before a transfer is tried again: the wait a refusal asks for, and the pause reported while it lasts
#pragma once

#include "core/common/Exceptions.h"
#include "core/net/RetryPolicy.h"
#include "core/net/TIdHTTP.h"

#include <optional>
#include <string>

namespace kestrun::net {

// The wait that the last answer of http asks for with "Retry-After", when error is its 429 or 503; else nothing.
std::optional<Milliseconds> retryAfterOf(const TIdHTTP& http, const Exception& error);

// Logs the pause under logName ("Download main.zip") and waits it out, reporting it through http.OnRetryWait at its
// start and every tick of http.Retry; report carries the file's name and state, and its attempt counts come from
// schedule. What the report raises (the user's stop) ends the pause and passes unchanged.
void pauseBeforeRetry(TIdHTTP& http, const std::string& logName, TRetryWait report, Milliseconds wait,
                      const RetrySchedule& schedule);

} // namespace kestrun::net
