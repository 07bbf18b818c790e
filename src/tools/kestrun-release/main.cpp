// kestrun-release: the maker's command-line tool for release keys, signing and checking a release folder
#include "tools/kestrun-release/ReleaseTool.h"

#include <iostream>

int main(int argc, char** argv)
{
    return kestrun::tools::runReleaseTool({argv + 1, argv + argc}, std::cout, std::cerr);
}
