#include "platform/x11_connection.hpp"

#include <X11/Xlib.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace nelv::platform {

// Xlib has one error handler and one I/O error handler for the whole process,
// and the toolkit's own handlers end the process on errors they do not expect.
// Ours take the errors of our connections and pass every other one on.
struct X11ErrorRouting {
  static inline std::mutex mutex;
  static inline std::vector<X11Connection*> connections;
  static inline XErrorHandler previous_error_handler = nullptr;
  static inline XIOErrorHandler previous_io_error_handler = nullptr;

  static X11Connection* find(Display* display) {
    const auto found = std::ranges::find(connections, display, &X11Connection::display_);
    return found == connections.end() ? nullptr : *found;
  }

  static int on_error(Display* display, XErrorEvent* event) {
    {
      std::lock_guard lock(mutex);
      if (X11Connection* connection = find(display)) {
        if (!connection->first_error_code_) connection->first_error_code_ = event->error_code;
        return 0;
      }
    }
    return previous_error_handler(display, event);
  }

  // Returning lets Xlib go on to the connection's exit handler instead of
  // ending the process; the connection is marked dead either way.
  static int on_io_error(Display* display) {
    {
      std::lock_guard lock(mutex);
      if (X11Connection* connection = find(display)) {
        connection->lost_ = true;
        return 0;
      }
    }
    return previous_io_error_handler(display);
  }

  static void stay_alive(Display*, void*) {}

  static void add(X11Connection* connection) {
    std::lock_guard lock(mutex);
    if (!previous_error_handler) {
      // XSet*Handler never hands back null: without one of its own, Xlib's
      // default is returned.
      previous_error_handler = XSetErrorHandler(on_error);
      previous_io_error_handler = XSetIOErrorHandler(on_io_error);
    }
    connections.push_back(connection);
    XSetIOErrorExitHandler(connection->display_, stay_alive, nullptr);
  }

  static void remove(X11Connection* connection) {
    std::lock_guard lock(mutex);
    std::erase(connections, connection);
  }
};

std::unique_ptr<X11Connection> X11Connection::open(const char* display_name) {
  Display* display = XOpenDisplay(display_name);
  if (!display) return nullptr;
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display) : display_(display) { X11ErrorRouting::add(this); }

X11Connection::~X11Connection() {
  // Closing also drops whatever the server still holds for us, grabs included.
  XCloseDisplay(display_);
  X11ErrorRouting::remove(this);
}

std::optional<X11Connection::Error> X11Connection::sync() {
  XSync(display_, False);
  if (lost_) return Error{0, "the connection to the X server was lost"};
  const auto code = std::exchange(first_error_code_, std::nullopt);
  if (!code) return std::nullopt;
  char text[256] = {};
  XGetErrorText(display_, *code, text, sizeof text);
  return Error{*code, text};
}

}  // namespace nelv::platform
