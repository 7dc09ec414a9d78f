// The keyboard behind an input method. A Japanese IME left on (the default
// for many players) would take Space, P and M for its composition: the game's
// window takes no input method at all, and a key that an IME still processed
// arrives as VK_PROCESSKEY and is looked up again, never dropped.
#pragma once
#include <windows.h>

namespace plat {

// Detaches every input method from the window.
void TakeNoIme(HWND hwnd);

// How a processed key is found again: the input method's own answer for
// the window (valid only before TranslateMessage has seen the message), then
// the scan code the message carries (a key's release, which some input
// methods process too and ImmGetVirtualKey does not name).
struct ImeLookup {
    UINT(WINAPI* imeVirtualKey)(HWND);
    UINT(WINAPI* scanToVirtualKey)(UINT code, UINT mapType);
};
// ImmGetVirtualKey and MapVirtualKeyW.
ImeLookup SystemImeLookup();

// The virtual key of a WM_(SYS)KEYDOWN/UP, from its wParam and lParam: the
// wParam itself, or for VK_PROCESSKEY the key behind it (VK_PROCESSKEY again
// when neither lookup finds one).
WPARAM KeyBehindIme(HWND hwnd, WPARAM wp, LPARAM lp, const ImeLookup& lookup = SystemImeLookup());

}  // namespace plat
