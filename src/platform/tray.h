#pragma once
// The tray icon with its menu (the shell tray on Windows, AppIndicator on Linux). Images travel as
// PNG bytes; the host decodes them and a PNG it cannot decode is a failure.
#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zelvik::platform {

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TrayMenuEntry {
  std::string id; // empty for a separator
  std::string text;
  bool separator = false;
};

struct TraySpec {
  std::string id;
  std::vector<std::uint8_t> icon_png;
  std::string tooltip;
  std::vector<TrayMenuEntry> menu;
  bool menu_on_left_click = false;
  // Both run on the UI thread.
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon;
};

class TrayIcon {
public:
  virtual ~TrayIcon() = default;
  virtual Status set_icon_png(std::span<const std::uint8_t> png) = 0;
  virtual Status set_tooltip(const std::string& text) = 0;
  // The text of the menu item with this id; an unknown id is a failure.
  virtual Status set_item_text(const std::string& item_id, const std::string& text) = 0;
};

class TrayHost {
public:
  virtual ~TrayHost() = default;
  // Builds the menu and the icon; fails when either cannot be made (a bad image included).
  virtual Result<std::shared_ptr<TrayIcon>> create(const TraySpec& spec) = 0;
};

} // namespace zelvik::platform
