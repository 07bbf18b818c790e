// The unattended installation run in the test's own process, with what it wrote to its two streams
#pragma once

#include "wizard/Unattended.h"

#include <sstream>
#include <string>

namespace kestrun::test {

struct Outcome
{
    int exitCode;
    std::string out;
    std::string err;
};

inline Outcome unattended(const wizard::UnattendedAnswers& answers = {})
{
    std::ostringstream out, err;
    const int code = wizard::runUnattended(answers, out, err);
    return {code, out.str(), err.str()};
}

} // namespace kestrun::test
