#include "telegram/session_control.h"

#include <boost/asio/post.hpp>
#include <vector>

namespace zelvik::telegram {

Closers::Id Closers::add(std::function<void()> close) {
  if (closed_) {
    close();
    return 0;
  }
  const Id id = next_++;
  closers_.emplace(id, std::move(close));
  return id;
}

void Closers::remove(Id id) {
  closers_.erase(id);
}

void Closers::close_all() {
  closed_ = true;
  auto all = std::move(closers_);
  closers_.clear();
  for (auto& [id, close] : all)
    close();
}

void SessionControl::abort() {
  asio::post(strand_, [self = shared_from_this()] { self->closers_.close_all(); });
}

void Limit::start(std::chrono::milliseconds d, std::function<void()> on_expire) {
  timer_.expires_after(d);
  timer_.async_wait([f = std::move(on_expire)](const boost::system::error_code& ec) {
    if (!ec)
      f();
  });
}

} // namespace zelvik::telegram
