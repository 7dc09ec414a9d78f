// Run as a child by the store test OneLockHolderAtATimeBetweenProcesses:
// takes the lock on the file named in PIKOTAMA_HOLD_LOCK, says whether it has
// it ('y' or 'n') on the inherited pipe handle in PIKOTAMA_HOLD_SAID, and
// holds it until its input ends.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "platform/storage/file_lock.h"
#include "platform/windows/win32_strings.h"

int main() {
    // The environment's wide form: the narrow one is in the ANSI code page.
    const wchar_t* file = ::_wgetenv(L"PIKOTAMA_HOLD_LOCK");
    const wchar_t* said = ::_wgetenv(L"PIKOTAMA_HOLD_SAID");
    if (!file || !said) return 2;
    const plat::FileLock lock(plat::Narrow(file));
    const char c = lock.Held() ? 'y' : 'n';
    DWORD n = 0;
    ::WriteFile(HANDLE(std::uintptr_t(std::wcstoull(said, nullptr, 10))), &c, 1, &n, nullptr);
    char buf = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &buf, 1, &n, nullptr) && n > 0) {}
    return 0;
}
