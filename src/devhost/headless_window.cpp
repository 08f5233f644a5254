#include "devhost/headless_window.h"

#include <algorithm>

namespace zelvik::devhost {

HeadlessWindow::HeadlessWindow(const fw::WindowConfig& config)
    : label_(config.label), geometry_{0, 0, config.width, config.height},
      min_width_(config.min_width), min_height_(config.min_height), visible_(config.visible) {}

void HeadlessWindow::set_close_handler(std::function<void()> handler) {
  std::lock_guard lk(m_);
  close_handler_ = std::move(handler);
}

std::string HeadlessWindow::label() const {
  return label_;
}

void HeadlessWindow::show() {
  std::lock_guard lk(m_);
  if (!destroyed_)
    visible_ = true;
}

void HeadlessWindow::hide() {
  std::lock_guard lk(m_);
  visible_ = false;
  focused_ = false;
}

void HeadlessWindow::minimize() {
  std::lock_guard lk(m_);
  minimized_ = true;
  focused_ = false;
}

void HeadlessWindow::unminimize() {
  std::lock_guard lk(m_);
  minimized_ = false;
}

void HeadlessWindow::toggle_maximize() {
  std::lock_guard lk(m_);
  maximized_ = !maximized_;
}

void HeadlessWindow::set_focus() {
  std::lock_guard lk(m_);
  focused_ = visible_ && !minimized_ && !destroyed_;
}

void HeadlessWindow::close() {
  std::function<void()> handler;
  {
    std::lock_guard lk(m_);
    handler = close_handler_;
  }
  if (handler)
    handler();
  else
    destroy();
}

void HeadlessWindow::destroy() {
  std::lock_guard lk(m_);
  destroyed_ = true;
  visible_ = false;
  focused_ = false;
}

bool HeadlessWindow::is_visible() const {
  std::lock_guard lk(m_);
  return visible_;
}

bool HeadlessWindow::is_minimized() const {
  std::lock_guard lk(m_);
  return minimized_;
}

bool HeadlessWindow::is_maximized() const {
  std::lock_guard lk(m_);
  return maximized_;
}

std::optional<fw::Geometry> HeadlessWindow::geometry() const {
  std::lock_guard lk(m_);
  if (destroyed_)
    return std::nullopt;
  return geometry_;
}

void HeadlessWindow::set_geometry(const fw::Geometry& g) {
  std::lock_guard lk(m_);
  geometry_ = g;
  geometry_.width = std::max(g.width, min_width_);
  geometry_.height = std::max(g.height, min_height_);
}

void HeadlessWindow::set_min_size(int width, int height) {
  std::lock_guard lk(m_);
  min_width_ = width;
  min_height_ = height;
  geometry_.width = std::max(geometry_.width, min_width_);
  geometry_.height = std::max(geometry_.height, min_height_);
}

void HeadlessWindow::set_resizable(bool resizable) {
  std::lock_guard lk(m_);
  resizable_ = resizable;
}

void HeadlessWindow::set_always_on_top(bool on_top) {
  std::lock_guard lk(m_);
  on_top_ = on_top;
}

void HeadlessWindow::set_maximizable(bool maximizable) {
  std::lock_guard lk(m_);
  maximizable_ = maximizable;
}

std::optional<fw::MonitorInfo> HeadlessWindow::current_monitor() const {
  std::lock_guard lk(m_);
  if (destroyed_ || monitors_.empty())
    return std::nullopt;
  return monitors_.front();
}

std::vector<fw::MonitorInfo> HeadlessWindow::monitors() const {
  std::lock_guard lk(m_);
  return monitors_;
}

double HeadlessWindow::scale_factor() const {
  std::lock_guard lk(m_);
  return monitors_.empty() ? 1.0 : monitors_.front().scale;
}

void HeadlessWindow::set_monitors(std::vector<fw::MonitorInfo> monitors) {
  std::lock_guard lk(m_);
  monitors_ = std::move(monitors);
}

bool HeadlessWindow::is_maximizable() const {
  std::lock_guard lk(m_);
  return maximizable_;
}

int HeadlessWindow::min_width() const {
  std::lock_guard lk(m_);
  return min_width_;
}

int HeadlessWindow::min_height() const {
  std::lock_guard lk(m_);
  return min_height_;
}

bool HeadlessWindow::is_resizable() const {
  std::lock_guard lk(m_);
  return resizable_;
}

bool HeadlessWindow::is_always_on_top() const {
  std::lock_guard lk(m_);
  return on_top_;
}

bool HeadlessWindow::is_focused() const {
  std::lock_guard lk(m_);
  return focused_;
}

bool HeadlessWindow::is_destroyed() const {
  std::lock_guard lk(m_);
  return destroyed_;
}

} // namespace zelvik::devhost
