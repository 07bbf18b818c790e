// Holds a file open without sharing, as a running program holds its own files, until it is told to let go.
//
// hold_file FILE SIGNALS [SECONDS]   opens FILE with no sharing, then makes the file SIGNALS\held; closes FILE and
//                                    ends when SIGNALS\release appears, or after SECONDS (120 unless given)
#include <cstdlib>
#include <string>
#include <windows.h>

namespace {

bool exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const HANDLE file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    const std::string signals = argv[2];
    const HANDLE held = CreateFileA((signals + "\\held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(held);
    const ULONGLONG until = GetTickCount64() + 1000ull * static_cast<ULONGLONG>(argc > 3 ? std::atoi(argv[3]) : 120);
    while (!exists(signals + "\\release") && GetTickCount64() < until)
        Sleep(20);
    CloseHandle(file);
    return 0;
}
