#pragma once
// One owner for every C library handle: a handle freed by one function, and a
// reference-counted handle with its ref and unref functions.

#include <memory>
#include <utility>

namespace nelv::platform {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* handle) const {
    Release(handle);
  }
};

// unique_ptr never calls the releaser on null, so C functions that refuse
// null (g_bytes_unref, curl_easy_cleanup...) are safe here.
template <typename T, auto Release>
using UniqueHandle = std::unique_ptr<T, ReleaseWith<Release>>;

// Copying takes a reference of our own; adopting takes over one we were given.
template <typename T, auto Acquire, auto Release>
class SharedHandle {
 public:
  SharedHandle() = default;
  static SharedHandle adopt(T* handle) { return SharedHandle(handle); }
  static SharedHandle ref(T* handle) {
    if (handle) Acquire(handle);
    return SharedHandle(handle);
  }
  SharedHandle(const SharedHandle& other) : handle_(other.handle_) {
    if (handle_) Acquire(handle_);
  }
  SharedHandle(SharedHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  SharedHandle& operator=(SharedHandle other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~SharedHandle() {
    if (handle_) Release(handle_);
  }

  T* get() const { return handle_; }
  T* operator->() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  explicit SharedHandle(T* handle) : handle_(handle) {}
  T* handle_ = nullptr;
};

}  // namespace nelv::platform
