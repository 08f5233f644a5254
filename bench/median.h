#pragma once
// The median the benchmark programs print: the middle value of the sorted runs (the upper one of
// the two middles for an even count), 0 for no runs.
#include <algorithm>
#include <vector>

namespace zelvik::bench {

template <class T> T median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? T{} : v[v.size() / 2];
}

} // namespace zelvik::bench
