#pragma once
// Failures are values: every step that can fail returns a Result and never throws across a module
// boundary. The error type defaults to a short English text meant for logs; user-facing messages
// are chosen by the command that turns the first failure into its answer.
#include <expected>
#include <string>
#include <utility>

namespace zelvik {

template <class T, class E = std::string> using Result = std::expected<T, E>;

using Status = Result<void>;

template <class E> [[nodiscard]] auto fail(E&& e) {
  return std::unexpected<std::decay_t<E>>(std::forward<E>(e));
}

inline std::unexpected<std::string> fail(const char* e) {
  return std::unexpected<std::string>(e);
}

} // namespace zelvik

// Propagates the failure of an expression yielding a Result; binds its value otherwise.
#define ZV_CONCAT_INNER(a, b) a##b
#define ZV_CONCAT(a, b) ZV_CONCAT_INNER(a, b)
#define ZV_TRY_IMPL(tmp, decl, expr)                                                               \
  auto tmp = (expr);                                                                               \
  if (!tmp)                                                                                        \
    return std::unexpected(std::move(tmp).error());                                                \
  decl = std::move(tmp).value()
#define ZV_TRY(decl, expr) ZV_TRY_IMPL(ZV_CONCAT(zv_try_, __LINE__), decl, expr)
#define ZV_TRY_VOID(expr)                                                                          \
  do {                                                                                             \
    auto zv_try_status = (expr);                                                                   \
    if (!zv_try_status)                                                                            \
      return std::unexpected(std::move(zv_try_status).error());                                    \
  } while (0)
