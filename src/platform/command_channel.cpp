#include "platform/command_channel.hpp"

#include <expected>
#include <string>

#include "platform/application.hpp"
#include "platform/core_commands.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/logic/permissions.hpp"

namespace nelv::platform {
namespace {

constexpr const char* kShape = "a command is an object {cmd: string, args?: object}";

std::expected<std::string, std::string> read_key(JSCValue* message) {
  if (!jsc_value_is_object(message)) return std::unexpected(kShape);
  auto cmd = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "cmd"));
  if (!jsc_value_is_string(cmd.get())) return std::unexpected(kShape);
  // As bytes, so that a key with a NUL in it is not cut short into another key.
  const GBytesPtr bytes(jsc_value_to_string_as_bytes(cmd.get()));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data ? data : "", size);
}

std::expected<nlohmann::json, std::string> read_args(JSCValue* message) {
  auto args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
  if (jsc_value_is_undefined(args.get()) || jsc_value_is_null(args.get()))
    return nlohmann::json::object();
  GCharPtr json(jsc_value_to_json(args.get(), 0));
  auto parsed = json ? nlohmann::json::parse(json.get(), nullptr, false) : nlohmann::json();
  if (!parsed.is_object()) return std::unexpected(kShape);
  return parsed;
}

std::expected<nlohmann::json, std::string> answer(App& app, WebPage& caller, JSCValue* message) {
  const auto key = read_key(message);
  if (!key) return std::unexpected(key.error());
  // The committed document's address, not the web view's current one: that
  // changes as soon as a navigation starts, while the old page still runs.
  const Origin origin = classify_origin(caller.document_uri(), kAssetScheme);
  // Each window holds one web view, which carries the window's label.
  if (resolve_access(app.context().permissions, *key, caller.label(), caller.label(), origin)
          .empty())
    return std::unexpected(refusal_text(*key));
  const auto args = read_args(message);
  if (!args) return std::unexpected(args.error());
  Window* window = app.find_window(caller.label());
  if (!window) return std::unexpected("the window `" + caller.label() + "` is closing");
  return run_core_command({app, *window, *key, *args});
}

}  // namespace

void CommandChannel::handle(WebPage& caller, JSCValue* message, WebKitScriptMessageReply* reply) {
  const auto result = answer(app_, caller, message);
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().c_str());
    return;
  }
  const std::string json = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto value = GObjectPtr<JSCValue>::adopt(
      jsc_value_new_from_json(jsc_value_get_context(message), json.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

}  // namespace nelv::platform
