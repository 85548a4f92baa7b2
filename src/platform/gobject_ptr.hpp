/*
 * Ties GLib handles to the functions that release them, and signal connections to a scope.
 * SignalConnection registers the address of its own member as a weak pointer, which GObject sets
 * to null when the instance goes away, so moves and resets have to keep that registration in step.
 */
#pragma once
// Owners for the GLib handles the platform layer holds.

#include <glib-object.h>

#include <string>
#include <utility>

#include "platform/logic/c_handle.hpp"

namespace nelv::platform {

template <typename T>
using GObjectPtr = SharedHandle<T, g_object_ref, g_object_unref>;
using GErrorPtr = UniqueHandle<GError, g_error_free>;
using GCharPtr = UniqueHandle<gchar, g_free>;
using GBytesPtr = UniqueHandle<GBytes, g_bytes_unref>;
using GVariantPtr = UniqueHandle<GVariant, g_variant_unref>;
using GMainLoopPtr = UniqueHandle<GMainLoop, g_main_loop_unref>;
using GUriPtr = UniqueHandle<GUri, g_uri_unref>;
using GStrvPtr = UniqueHandle<gchar*, g_strfreev>;

// Accepts a null error, so callers can pass on whatever a failed call left behind.
inline std::string error_text(const GError* error) {
  return error && error->message ? error->message : "unknown error";
}

// A signal handler connection that is disconnected when its owner goes away,
// so a callback never outlives the object it captured.
class SignalConnection {
 public:
  SignalConnection() = default;
  SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {
    g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
  }
  // The member defaults leave instance_ null, so the reset inside the assignment does nothing
  // here.
  SignalConnection(SignalConnection&& other) noexcept { *this = std::move(other); }
  SignalConnection& operator=(SignalConnection&& other) noexcept {
    reset();
    instance_ = other.instance_;
    id_ = other.id_;
    if (instance_) {
      // The registration belongs to an address: left on other, it would clear that member and
      // leave this one dangling.
      g_object_remove_weak_pointer(G_OBJECT(instance_), &other.instance_);
      g_object_add_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    other.instance_ = nullptr;
    other.id_ = 0;
    return *this;
  }
  SignalConnection(const SignalConnection&) = delete;
  SignalConnection& operator=(const SignalConnection&) = delete;
  ~SignalConnection() { reset(); }

  void reset() {
    // Null here also means the instance is gone and its handlers with it.
    if (instance_) {
      g_signal_handler_disconnect(instance_, id_);
      g_object_remove_weak_pointer(G_OBJECT(instance_), &instance_);
    }
    instance_ = nullptr;
    id_ = 0;
  }

 private:
  gpointer instance_ = nullptr;
  gulong id_ = 0;
};

}  // namespace nelv::platform
