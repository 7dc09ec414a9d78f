#include "platform/windows/win32_ime.h"

#include <imm.h>

namespace plat {

void TakeNoIme(HWND hwnd) { ::ImmAssociateContextEx(hwnd, nullptr, 0); }

ImeLookup SystemImeLookup() { return {::ImmGetVirtualKey, ::MapVirtualKeyW}; }

WPARAM KeyBehindIme(HWND hwnd, WPARAM wp, LPARAM lp, const ImeLookup& lookup) {
    if (wp != VK_PROCESSKEY) return wp;
    if (const UINT vk = lookup.imeVirtualKey(hwnd); vk != 0 && vk != VK_PROCESSKEY) return vk;
    // Bits 16-23: the scan code; bit 24: the E0 prefix of the arrows, the
    // keypad's Enter and the other extended keys.
    const UINT scan = UINT((lp >> 16) & 0xFF) | ((lp & (1 << 24)) ? 0xE000u : 0u);
    if (const UINT vk = lookup.scanToVirtualKey(scan, MAPVK_VSC_TO_VK_EX); vk != 0) return vk;
    return wp;
}

}  // namespace plat
