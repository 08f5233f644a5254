#pragma once
// How the Telegram relay reaches the outside, as the engine publishes it around every connection
// change: directly, through the core's SOCKS port, or not at all while a change is under way.
#include <cstdint>

namespace zelvik::core {

struct RelayRoute {
  enum class Tag : std::uint8_t { Direct = 0, ViaCore = 1, Paused = 2 };
  Tag tag = Tag::Direct;
  std::uint16_t port = 0; // meaningful for ViaCore

  static RelayRoute direct() { return {Tag::Direct, 0}; }
  static RelayRoute via_core(std::uint16_t p) { return {Tag::ViaCore, p}; }
  static RelayRoute paused() { return {Tag::Paused, 0}; }
  bool operator==(const RelayRoute&) const = default;
};

// Where the engine publishes the route; the relay implements it.
class RelayRouteSink {
public:
  virtual ~RelayRouteSink() = default;
  virtual void publish(RelayRoute route) = 0;
  // A core that died on its own: ViaCore becomes Paused (port kept), any other route stays as it
  // is and nobody is woken.
  virtual void pause_if_via_core() = 0;
};

// Used until a relay is registered: publishes go nowhere.
class NoRelaySink final : public RelayRouteSink {
public:
  void publish(RelayRoute) override {}
  void pause_if_via_core() override {}
};

} // namespace zelvik::core
