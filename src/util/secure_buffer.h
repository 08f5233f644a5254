#pragma once
// Buffers for secrets (keys, unsealed state): their memory is overwritten with zeros before it is
// released, including the old storage a vector leaves behind when it grows.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <vector>

namespace zelvik::util {

// Overwrites n bytes with zeros in a way the compiler may not drop (the system's own call on each
// platform).
void secure_zero(void* p, std::size_t n) noexcept;

template <class T> struct ZeroingAllocator {
  using value_type = T;
  ZeroingAllocator() noexcept = default;
  template <class U> ZeroingAllocator(const ZeroingAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_zero(p, n * sizeof(T));
    ::operator delete(p);
  }
  template <class U> bool operator==(const ZeroingAllocator<U>&) const noexcept { return true; }
};

using SecureBytes = std::vector<std::uint8_t, ZeroingAllocator<std::uint8_t>>;

inline SecureBytes secure_copy(std::span<const std::uint8_t> bytes) {
  return SecureBytes(bytes.begin(), bytes.end());
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace zelvik::util
