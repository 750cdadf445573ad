#pragma once
// Connects a C++ callable to a GObject signal. The callable lives on the heap
// and is deleted by the closure's destroy notify, so disconnecting the signal
// or finalizing the object releases whatever it holds.

#include <functional>

#include <glib-object.h>

namespace vq::platform::gtk {

template <class Signature>
struct SignalThunk;

// Signature is the C handler's, instance first; the callable receives the
// remaining arguments.
template <class R, class Instance, class... Args>
struct SignalThunk<R(Instance*, Args...)> {
  using Callable = std::function<R(Args...)>;
  // noexcept: an exception must not unwind through the toolkit's C frames.
  static R call(Instance*, Args... args, gpointer data) noexcept {
    return (*static_cast<Callable*>(data))(args...);
  }
  static void destroy(gpointer data, GClosure*) noexcept { delete static_cast<Callable*>(data); }
};

template <class Signature, class F>
gulong connect_signal(gpointer instance, const char* signal, F&& callable) {
  using Thunk = SignalThunk<Signature>;
  auto* closure = new typename Thunk::Callable(std::forward<F>(callable));
  return g_signal_connect_data(instance, signal, G_CALLBACK(&Thunk::call), closure, &Thunk::destroy,
                               static_cast<GConnectFlags>(0));
}

}  // namespace vq::platform::gtk
