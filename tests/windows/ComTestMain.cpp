// The tests' main on Windows: GoogleTest inside a single-threaded COM apartment
#include <gtest/gtest.h>
#include <objbase.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialised))
        return 2;
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
