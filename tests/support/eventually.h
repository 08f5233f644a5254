#pragma once
// A bounded wait for a condition that another thread or process brings about: polls `done` every
// `step` until it holds (true) or `bound` has passed (false), so a fault fails the test with its
// own message instead of hanging it until the test runner's time-out.
#include <chrono>
#include <thread>

namespace zelvik::test {

template <class Done>
bool eventually(Done done, std::chrono::milliseconds bound = std::chrono::seconds(15),
                std::chrono::milliseconds step = std::chrono::milliseconds(1)) {
  const auto give_up = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

} // namespace zelvik::test
