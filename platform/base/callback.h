// Callbacks: a copyable handle on a bound call. Copies share the bound state, which (with the references
// and copies it holds) is freed when the last copy goes.
#pragma once
#include <memory>
#include <type_traits>
#include <utility>
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

namespace internal {

template <typename Sig>
struct BindStateBase;
template <typename R, typename... A>
struct BindStateBase<R(A...)> {
  virtual ~BindStateBase() = default;
  virtual R Run(A... a) = 0;
};

template <typename F, typename Sig>
struct FunctorState;
template <typename F, typename R, typename... A>
struct FunctorState<F, R(A...)> : BindStateBase<R(A...)> {
  explicit FunctorState(F f) : f_(std::move(f)) {}
  R Run(A... a) override { return static_cast<R>(f_(std::forward<A>(a)...)); }
  F f_;
};

}  // namespace internal

template <typename Sig>
class Callback;

template <typename R, typename... A>
class Callback<R(A...)> {
 public:
  using RunType = R(A...);
  Callback() = default;
  Callback(std::nullptr_t) {}
  // Any callable with a matching call (lambdas included).
  template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback> &&
                                                    std::is_invocable_r_v<R, std::decay_t<F>&, A...>>>
  Callback(F&& f)
      : state_(std::make_shared<internal::FunctorState<std::decay_t<F>, R(A...)>>(std::forward<F>(f))) {}

  bool is_null() const { return !state_; }
  explicit operator bool() const { return state_ != nullptr; }
  void Reset() { state_.reset(); }
  bool Equals(const Callback& o) const { return state_ == o.state_; }
  R Run(A... a) const { return state_->Run(std::forward<A>(a)...); }
  R operator()(A... a) const { return state_->Run(std::forward<A>(a)...); }

 private:
  std::shared_ptr<internal::BindStateBase<R(A...)>> state_;
};

using Closure = Callback<void()>;
using OnceClosure = Closure;
template <typename Sig>
using RepeatingCallback = Callback<Sig>;
template <typename Sig>
using OnceCallback = Callback<Sig>;
using RepeatingClosure = Closure;

}  // namespace base

VELM_PLATFORM_API_END
