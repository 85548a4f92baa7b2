#pragma once
// A call to the XDG desktop portal that answers through a Request object:
// the portal replies to the call at once with the object's path, and later
// sends the call's outcome as that object's Response signal (0 for success;
// 1 when the user cancelled, 2 for any other end). Some Request objects
// outlive their answer (an inhibitor is one), and a Response then says the
// portal took back what it granted.
//
// The Response is watched on the path the portal will use from before the
// call goes out, so a quick answer cannot slip past. Everything runs on the
// GUI thread's main context.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

namespace nelv::platform {

class PortalRequest {
 public:
  // The call's own answer: its reply, or else the error.
  using Replied = std::function<void(GVariant* reply, const GError* error)>;
  // The Response signal, told once; the watch ends with it.
  using Responded = std::function<void(guint32 response, GVariant* results)>;

  // Calls `interface`.`method` on the portal's object with `parameters` (a
  // floating reference, taken), which carry `token` as their
  // "handle_token" (see add_handle_token()). Never starts the portal: it is
  // started, where installed, by whoever watches its name. Nothing is told
  // once the request is destroyed or `cancellable` is cancelled.
  PortalRequest(GDBusConnection* connection, GCancellable* cancellable, const std::string& token,
                const char* interface, const char* method, GVariant* parameters, Replied on_reply,
                Responded on_response);
  ~PortalRequest();
  PortalRequest(const PortalRequest&) = delete;
  PortalRequest& operator=(const PortalRequest&) = delete;

  // The Request object's path.
  const std::string& path() const;

  // Adds the "handle_token" option that names the Request object.
  static void add_handle_token(GVariantBuilder& options, const std::string& token);

  struct Exchange;

 private:
  std::shared_ptr<Exchange> exchange_;
};

}  // namespace nelv::platform
