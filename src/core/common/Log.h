// The run's log for the helpdesk: one timestamped line per event in a plain-text file
#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <string_view>

namespace kestrun::log {

// Starts the run's log in a new file at nativePath, replacing a file of that name; false when it cannot be created,
// and the run goes on without a log. A log already open is ended first.
bool open(const std::string& nativePath);
// As open, but only into a file that does not exist yet (never through a link): false when one of that name exists.
// For a log in a folder that other users share.
bool openNew(const std::string& nativePath);
// Ends the log; later lines go nowhere.
void close();
// The path given to the open log; empty when none is open.
std::string path();
// Writes one line "YYYY-MM-DD HH:MM:SS.mmm text" (local time) and flushes it, so that a killed run keeps every line
// written before. Each further line of a text with line breaks is indented under the first. Never throws; a line
// that cannot be written is dropped. Safe from any thread. It writes what it gets: never hand it a secret.
void write(std::string_view text);
// A time span as a log line gives it: "1.234 s".
std::string seconds(std::chrono::duration<double> span);
// A local time as the names of the run's files carry it: "YYYYMMDD-HHMMSS".
std::string fileStamp(const std::tm& local);

} // namespace kestrun::log
