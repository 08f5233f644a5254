#pragma once
// The MTProto transport framings a client may choose (abridged, intermediate, padded
// intermediate) as far as the relay reads them to cut its stream into packets, and the
// process-wide budget of packet bytes held in memory at once.
#include "telegram/obfs2.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

namespace zelvik::telegram {

// What the first decrypted header byte says.
struct FirstByte {
  std::size_t header_size;    // 1 or 4
  std::size_t payload_length; // valid when header_size is 1
};
FirstByte read_first_byte(Tag tag, std::uint8_t b);

// The payload length of a 4-byte header (bit 31, the quick-acknowledgement flag, cleared).
std::size_t read_long_header(Tag tag, std::span<const std::uint8_t, 4> header);

// A length the relay carries: 1 .. 4,194,304.
bool acceptable_payload(std::size_t length);

// A count of bytes taken without waiting and given back later; never below zero nor above the
// total.
class PacketBudget {
public:
  explicit PacketBudget(std::uint64_t total) : left_(total) {}
  bool try_take(std::uint64_t n);
  void give(std::uint64_t n) { left_.fetch_add(n); }
  std::uint64_t left() const { return left_.load(); }

private:
  std::atomic<std::uint64_t> left_;
};

// Bytes taken for one packet, given back when the lease ends.
class BudgetLease {
public:
  BudgetLease() = default;
  BudgetLease(PacketBudget* b, std::uint64_t n) : budget_(b), n_(n) {}
  BudgetLease(BudgetLease&& o) noexcept : budget_(std::exchange(o.budget_, nullptr)), n_(o.n_) {}
  BudgetLease& operator=(BudgetLease&&) = delete;
  ~BudgetLease() {
    if (budget_)
      budget_->give(n_);
  }

private:
  PacketBudget* budget_ = nullptr;
  std::uint64_t n_ = 0;
};

} // namespace zelvik::telegram
