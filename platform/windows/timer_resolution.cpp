#include "platform/windows/timer_resolution.h"

namespace plat {

namespace {

constexpr UINT kPeriodMs = 1;

}  // namespace

TimerResolution::Calls TimerResolution::System() { return {::timeBeginPeriod, ::timeEndPeriod}; }

void TimerResolution::Hold(bool running) {
    if (running == held_) return;
    if (running) {
        // Refused (a period the system does not offer), there is nothing to release.
        held_ = calls_.begin(kPeriodMs) == TIMERR_NOERROR;
        return;
    }
    calls_.end(kPeriodMs);
    held_ = false;
}

bool KeepTimerResolutionWhenHidden() {
    // Windows 8 on has SetProcessInformation; only Windows 11 knows this flag.
    using SetInfo = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto set =
        kernel
            ? reinterpret_cast<SetInfo>(reinterpret_cast<void*>(::GetProcAddress(kernel, "SetProcessInformation")))
            : nullptr;
    if (!set) return false;
    PROCESS_POWER_THROTTLING_STATE state{};
    state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
    state.ControlMask = PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
    state.StateMask = 0;  // the flag off: the resolution asked for is kept
    return set(::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != FALSE;
}

}  // namespace plat
