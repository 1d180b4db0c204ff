// base::Bind: binds a function, a member function with its receiver, or a callable, to leading
// arguments. The bound arguments are copied into the callback. A receiver given as a plain pointer to a
// reference-counted object (one with AddRef/Release) is held by a reference for the life of the
// callback; base::Unretained(p) opts out, base::Owned(p) deletes p with the callback. With a
// base::WeakPtr receiver the call is skipped once the pointer went null.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/callback.h"
#include "base/ref_counted.h"
#include "base/weak_ptr.h"
#include "velm_platform_export.h"

VELM_PLATFORM_API_BEGIN

namespace base {

template <typename T>
struct UnretainedWrapper {
  T* ptr;
};
template <typename T>
UnretainedWrapper<T> Unretained(T* p) {
  return UnretainedWrapper<T>{p};
}

template <typename T>
struct OwnedWrapper {
  std::shared_ptr<T> ptr;
};
template <typename T>
OwnedWrapper<T> Owned(T* p) {
  return OwnedWrapper<T>{std::shared_ptr<T>(p)};
}

namespace internal {

template <typename... T>
struct TypeList {};

// The parameters left after the first N are bound.
template <size_t N, typename L, typename = void>
struct DropTypes {
  using type = L;
};
template <size_t N, typename H, typename... T>
struct DropTypes<N, TypeList<H, T...>, std::enable_if_t<(N > 0)>> {
  using type = typename DropTypes<N - 1, TypeList<T...>>::type;
};

template <typename R, typename L>
struct MakeCallbackType;
template <typename R, typename... A>
struct MakeCallbackType<R, TypeList<A...>> {
  using type = Callback<R(A...)>;
};

template <typename F, typename = void>
struct FunctorTraits;
template <typename R, typename... P>
struct FunctorTraits<R (*)(P...)> {
  using Result = R;
  using Params = TypeList<P...>;
  static constexpr bool is_method = false;
};
template <typename R, typename C, typename... P>
struct FunctorTraits<R (C::*)(P...)> {
  using Result = R;
  using Params = TypeList<C*, P...>;
  static constexpr bool is_method = true;
};
template <typename R, typename C, typename... P>
struct FunctorTraits<R (C::*)(P...) const> {
  using Result = R;
  using Params = TypeList<const C*, P...>;
  static constexpr bool is_method = true;
};
template <typename R, typename C, typename... P>
struct FunctorTraits<R (C::*)(P...) noexcept> : FunctorTraits<R (C::*)(P...)> {};
template <typename R, typename C, typename... P>
struct FunctorTraits<R (C::*)(P...) const noexcept> : FunctorTraits<R (C::*)(P...) const> {};
template <typename R, typename... P>
struct FunctorTraits<R (*)(P...) noexcept> : FunctorTraits<R (*)(P...)> {};
// Callables with one non-template call operator.
template <typename R, typename C, typename... P>
struct CallOperatorTraits {
  using Result = R;
  using Params = TypeList<P...>;
  static constexpr bool is_method = false;
};
template <typename M>
struct CallOperator;
template <typename R, typename C, typename... P>
struct CallOperator<R (C::*)(P...)> : CallOperatorTraits<R, C, P...> {};
template <typename R, typename C, typename... P>
struct CallOperator<R (C::*)(P...) const> : CallOperatorTraits<R, C, P...> {};
template <typename F>
struct FunctorTraits<F, std::void_t<decltype(&F::operator())>> : CallOperator<decltype(&F::operator())> {};
template <typename R, typename... P>
struct FunctorTraits<Callback<R(P...)>, void> {
  using Result = R;
  using Params = TypeList<P...>;
  static constexpr bool is_method = false;
};

template <typename T, typename = void>
struct IsRefCounted : std::false_type {};
template <typename T>
struct IsRefCounted<T, std::void_t<decltype(std::declval<T*>()->AddRef()), decltype(std::declval<T*>()->Release())>>
    : std::true_type {};

// How a receiver is stored: plain pointers to counted objects become references.
template <typename A>
struct ReceiverStorage {
  using type = std::decay_t<A>;
};
template <typename T>
struct ReceiverStorage<T*> {
  using type = std::conditional_t<IsRefCounted<T>::value, scoped_refptr<T>, T*>;
};

template <typename T>
T& Unwrap(T& v) {
  return v;
}
template <typename T>
T* Unwrap(UnretainedWrapper<T>& v) {
  return v.ptr;
}
template <typename T>
T* Unwrap(OwnedWrapper<T>& v) {
  return v.ptr.get();
}
template <typename T>
T* Unwrap(scoped_refptr<T>& v) {
  return v.get();
}
template <typename T>
T* Unwrap(WeakPtr<T>& v) {
  return v.get();
}

// A call whose receiver is a WeakPtr that went null is skipped.
template <typename T>
bool IsCancelled(const T&) {
  return false;
}
template <typename T>
bool IsCancelled(const WeakPtr<T>& v) {
  return !v;
}

template <typename F, typename Bound, typename R, typename Unbound>
struct BoundFunctor;
template <typename F, typename... B, typename R, typename... U>
struct BoundFunctor<F, std::tuple<B...>, R, TypeList<U...>> {
  F f;
  std::tuple<B...> bound;
  R operator()(U... u) { return Call(std::index_sequence_for<B...>(), std::forward<U>(u)...); }
  template <size_t... I>
  R Call(std::index_sequence<I...>, U... u) {
    if constexpr (sizeof...(B) > 0) {
      if (IsCancelled(std::get<0>(bound))) {
        if constexpr (std::is_void_v<R>)
          return;
        else
          return R();
      }
    }
    return static_cast<R>(std::invoke(f, Unwrap(std::get<I>(bound))..., std::forward<U>(u)...));
  }
};

template <bool is_method, typename... A>
struct StorageTuple {
  using type = std::tuple<std::decay_t<A>...>;
};
template <typename First, typename... A>
struct StorageTuple<true, First, A...> {
  using type = std::tuple<typename ReceiverStorage<std::decay_t<First>>::type, std::decay_t<A>...>;
};

}  // namespace internal

template <typename F, typename... Args>
auto Bind(F f, Args&&... args) {
  using Traits = internal::FunctorTraits<std::decay_t<F>>;
  using R = typename Traits::Result;
  using Unbound = typename internal::DropTypes<sizeof...(Args), typename Traits::Params>::type;
  using Storage = typename internal::StorageTuple<Traits::is_method && (sizeof...(Args) > 0), Args...>::type;
  using CallbackType = typename internal::MakeCallbackType<R, Unbound>::type;
  return CallbackType(internal::BoundFunctor<std::decay_t<F>, Storage, R, Unbound>{
      std::move(f), Storage(std::forward<Args>(args)...)});
}

}  // namespace base

VELM_PLATFORM_API_END
