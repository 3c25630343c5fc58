// The default window icon, 32 x 32 raw RGBA: a rounded ink-dark tile with a cream pen stroke and ink drop.
#pragma once

#include <array>
#include <cstdint>

namespace inkwold {

inline constexpr int window_icon_size = 32;

namespace detail {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr bool in_rounded_tile(int x, int y) {
  constexpr int radius = 7;
  const int dx = x < radius ? radius - x : (x > 31 - radius ? x - (31 - radius) : 0);
  const int dy = y < radius ? radius - y : (y > 31 - radius ? y - (31 - radius) : 0);
  return dx * dx + dy * dy <= radius * radius;
}

// Squared distance, times 4, from the pixel centre to the segment (ax, ay)-(bx, by).
constexpr double distance_squared_to_segment(int x, int y, double ax, double ay, double bx, double by) {
  const double px = x + 0.5, py = y + 0.5;
  const double vx = bx - ax, vy = by - ay;
  double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  const double cx = ax + t * vx - px, cy = ay + t * vy - py;
  return cx * cx + cy * cy;
}

constexpr Rgba icon_pixel(int x, int y) {
  constexpr Rgba clear{0, 0, 0, 0}, ink{0x2b, 0x26, 0x22, 0xff}, paper{0xfb, 0xf8, 0xf3, 0xff};
  if (!in_rounded_tile(x, y)) return clear;
  if (distance_squared_to_segment(x, y, 11, 21, 23, 9) <= 2.6) return paper;  // the pen's stroke
  const double drop_x = x + 0.5 - 9, drop_y = y + 0.5 - 24;
  if (drop_x * drop_x + drop_y * drop_y <= 4.5) return paper;  // the ink drop under its tip
  return ink;
}

}  // namespace detail

inline constexpr std::array<std::uint8_t, window_icon_size* window_icon_size* 4> window_icon_rgba = [] {
  std::array<std::uint8_t, window_icon_size * window_icon_size * 4> rgba{};
  for (int y = 0; y < window_icon_size; ++y) {
    for (int x = 0; x < window_icon_size; ++x) {
      const detail::Rgba p = detail::icon_pixel(x, y);
      const auto at = static_cast<std::size_t>((y * window_icon_size + x) * 4);
      rgba[at] = p.r;
      rgba[at + 1] = p.g;
      rgba[at + 2] = p.b;
      rgba[at + 3] = p.a;
    }
  }
  return rgba;
}();

}  // namespace inkwold
