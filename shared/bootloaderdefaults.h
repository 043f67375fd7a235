#pragma once
// Placeholders for the two values that the pump's firmware and its bootloader agree on with
// the monitor: the byte that, written to RAM 0x6c, starts the bootloader, and the text that
// unlocks it. The monitor reads the real ones from its settings (kaliver.ini) and never shows
// or logs them; the simulated pump uses these unless told others. Set the pump's own values in
// kaliver.ini.

namespace bootloaderdefaults {

inline constexpr int EntryValue = 0x5b;      // never 0: writing 0 there resets the pump
inline constexpr char Unlock[] = "Kv7";

} // namespace bootloaderdefaults
