// Fixed English texts for the C library's error numbers, whatever the user's locale
#pragma once

#include <string>

namespace kestrun {

// The English description of errno value errorNumber (e.g. "No such file or directory"); "System error N" for
// a number without one. Unlike strerror, the text does not follow the locale: the components' texts stay English.
std::string systemErrorText(int errorNumber);

} // namespace kestrun
