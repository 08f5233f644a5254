#pragma once
// The handler of an asynchronous operation of our own that ends by whichever comes first: its
// answer or the cancellation of its handler's slot. Each side takes the handler out once.
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace zelvik::fw {

template <class Handler> class PendingHandler {
public:
  explicit PendingHandler(Handler handler) : handler_(std::move(handler)) {}

  // The handler, to the first caller only.
  std::optional<Handler> take() {
    std::lock_guard lk(m_);
    return std::exchange(handler_, std::nullopt);
  }

private:
  std::mutex m_;
  std::optional<Handler> handler_;
};

// Holds `handler` until the operation takes it for its answer. When the handler has a connected
// cancellation slot, a cancellation hands it to `on_cancel` instead, if it is still there. The
// slot is set up at once, before the caller registers the operation anywhere: once registered it
// may complete on another thread, and its coroutine (with the slot) move on.
//
// The slot is part of the handler's own state, so it holds the pending handler weakly: the two
// would otherwise keep each other alive when the operation is dropped without completing (a job
// a stopped pool never runs, a wait nobody ends), and with them the coroutine's frames.
template <class Handler, class OnCancel>
std::shared_ptr<PendingHandler<Handler>> make_pending_handler(Handler handler, OnCancel on_cancel) {
  auto slot = boost::asio::get_associated_cancellation_slot(handler);
  auto pending = std::make_shared<PendingHandler<Handler>>(std::move(handler));
  if (slot.is_connected()) {
    slot.assign([weak = std::weak_ptr<PendingHandler<Handler>>(pending),
                 on_cancel = std::move(on_cancel)](boost::asio::cancellation_type) mutable {
      if (auto held = weak.lock())
        if (auto h = held->take())
          on_cancel(std::move(*h));
    });
  }
  return pending;
}

} // namespace zelvik::fw
