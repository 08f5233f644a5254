#pragma once
// The two tray images built into the program: 64 x 64 PNG with alpha, one emblem in blue
// (connected) and in pale grey (disconnected, also the image the tray starts with).
#include <cstdint>
#include <span>

namespace zelvik::lib {

std::span<const std::uint8_t> tray_icon_png(bool connected);

} // namespace zelvik::lib
