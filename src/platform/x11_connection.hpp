#pragma once
// A connection to the X server of our own, separate from the toolkit's, whose
// errors come back to the code that caused them instead of ending the process.
// Used by one thread at a time.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// Xlib's own name for a display connection, declared here so that callers
// need not include Xlib.h.
struct _XDisplay;  // NOLINT(bugprone-reserved-identifier)

namespace nelv::platform {

class X11Connection {
 public:
  struct Error {
    int code;  // an X error code such as BadAccess
    std::string text;
  };

  // Connects to `display_name` ($DISPLAY when null); null without a server.
  static std::unique_ptr<X11Connection> open(const char* display_name);

  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;
  ~X11Connection();

  _XDisplay* display() const { return display_; }
  // The server went away or the connection broke; nothing more will arrive.
  bool lost() const { return lost_; }

  // Waits until the server has handled every request made so far and returns
  // the first error they caused since the last call, if any.
  std::optional<Error> sync();

 private:
  explicit X11Connection(_XDisplay* display);
  friend struct X11ErrorRouting;

  _XDisplay* display_;
  std::optional<int> first_error_code_;
  std::atomic<bool> lost_ = false;
};

}  // namespace nelv::platform
