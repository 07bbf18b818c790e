// Holds a file open without sharing, as a running program holds its own files, until it is told to let go.
//
// hold_file FILE SIGNALS [SECONDS]   opens FILE with no sharing, then makes the file SIGNALS\held; closes FILE and
//                                    ends when SIGNALS\release appears, or after SECONDS (120 unless given). A FILE
//                                    that another handle still holds for a moment (a program just ended) is tried again
//                                    for up to 10 s; one that cannot be opened leaves SIGNALS\failed with the error code.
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
    const std::string signals = argv[2];
    HANDLE file = INVALID_HANDLE_VALUE;
    for (const ULONGLONG giveUp = GetTickCount64() + 10000;;) {
        file = CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (file != INVALID_HANDLE_VALUE)
            break;
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || GetTickCount64() > giveUp) {
            const std::string code = std::to_string(error);
            const HANDLE failed = CreateFileA((signals + "\\failed").c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            WriteFile(failed, code.data(), static_cast<DWORD>(code.size()), &written, nullptr);
            CloseHandle(failed);
            return 1;
        }
        Sleep(50);
    }
    const HANDLE held = CreateFileA((signals + "\\held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(held);
    const ULONGLONG until = GetTickCount64() + 1000ull * static_cast<ULONGLONG>(argc > 3 ? std::atoi(argv[3]) : 120);
    while (!exists(signals + "\\release") && GetTickCount64() < until)
        Sleep(20);
    CloseHandle(file);
    return 0;
}
