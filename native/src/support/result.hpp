/*
 * Holds either a value or an error in one variant, whose index tells which. fail() wraps an error
 * in Failure, which converts to a Result of any value type, and the TRY macros pass errors up by
 * that same route.
 */
#pragma once
// Errors are values: every fallible call returns Result<T, E>. No exception
// crosses a module boundary.
#include <utility>
#include <variant>

namespace velmar {

template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& e) {
  return {std::forward<E>(e)};
}

template <class T, class E>
class [[nodiscard]] Result {
 public:
  // Built by index, not by type, so T and E may be the same type, as in Result<std::string,
  // std::string>.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class F>
  Result(Failure<F> f) : v_(std::in_place_index<1>, E(std::move(f.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Check ok() first: std::get throws std::bad_variant_access when the other alternative is held.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { return std::get<1>(v_); }
  const E& error() const& { return std::get<1>(v_); }
  E&& error() && { return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
struct Ok {};

}  // namespace velmar

// Early return of a failure: `VELMAR_TRY(auto x, expr);` or `VELMAR_TRY_VOID(expr);`
#define VELMAR_CONCAT_(a, b) a##b
// The extra layer expands __LINE__ before ## pastes it.
#define VELMAR_CONCAT(a, b) VELMAR_CONCAT_(a, b)
// Expands to several statements so that decl outlives the macro; it therefore needs braces under
// an if.
#define VELMAR_TRY(decl, expr)                                        \
  auto VELMAR_CONCAT(velmar_try_, __LINE__) = (expr);                 \
  if (!VELMAR_CONCAT(velmar_try_, __LINE__).ok())                     \
    return ::velmar::fail(std::move(VELMAR_CONCAT(velmar_try_, __LINE__)).error()); \
  decl = std::move(VELMAR_CONCAT(velmar_try_, __LINE__)).value()
#define VELMAR_TRY_VOID(expr)                                         \
  do {                                                                \
    auto velmar_try_v_ = (expr);                                      \
    if (!velmar_try_v_.ok()) return ::velmar::fail(std::move(velmar_try_v_).error()); \
  } while (0)
