#pragma once
// Whether this build may update itself: registered by the set-up step in every case, with
// `enabled` telling whether the updater plug-in was registered.
namespace zelvik::update {

struct Updates {
  bool enabled = false;
};

} // namespace zelvik::update
