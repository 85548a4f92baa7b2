#pragma once
// The one way a page reaches the application: it posts a message
// {cmd: "plugin:<group>|<command>", args: {...}} to
// window.webkit.messageHandlers.ipc and gets a promise of the answer. Every
// command passes the permission check first; a refused one fails with
// "Command <key> not allowed by ACL".

#include <webkit2/webkit2.h>

namespace nelv::platform {

class App;
class WebPage;

inline constexpr const char* kCommandChannelName = "ipc";

class CommandChannel {
 public:
  explicit CommandChannel(App& app) : app_(app) {}

  // GUI thread: answers `message`, sent by the page shown in `caller`, through `reply`.
  void handle(WebPage& caller, JSCValue* message, WebKitScriptMessageReply* reply);

 private:
  App& app_;
};

}  // namespace nelv::platform
