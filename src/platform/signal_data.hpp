#pragma once
// Connects a signal handler whose data is shared state that lives as long as
// the longest of its connections: the instance frees it when the handler goes.

#include <glib-object.h>

#include <memory>

namespace nelv::platform {

template <typename T>
T& signal_data(gpointer data) {
  return **static_cast<std::shared_ptr<T>*>(data);
}

template <typename T>
gulong connect_with_data(gpointer instance, const char* signal, GCallback callback,
                         std::shared_ptr<T> data, GConnectFlags flags = GConnectFlags{}) {
  return g_signal_connect_data(
      instance, signal, callback, new std::shared_ptr<T>(std::move(data)),
      [](gpointer owned, GClosure*) { delete static_cast<std::shared_ptr<T>*>(owned); }, flags);
}

}  // namespace nelv::platform
