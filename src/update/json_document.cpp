/*
 * Parses JSON with a callback that catches repeated keys while the text is read. A stack of frames
 * follows the nesting: each object's frame remembers the keys seen so far, and the stack gives the
 * path of a repeat. Repeats are recorded, not refused, so the caller decides what they mean.
 */
#include "update/json_document.hpp"

#include <set>

namespace nelv::update {
namespace {

struct Frame {
  bool is_array = false;
  std::set<std::string> keys;
  // The member being read; while a container inside it is open, this is the step leading there.
  std::optional<std::string> last_key;
};

std::vector<std::optional<std::string>> path_of(const std::vector<Frame>& frames) {
  // The innermost frame is left out: in {"a":[{"b":1,"b":2}]} the repeated b gets the path "a",
  // nullopt.
  std::vector<std::optional<std::string>> path;
  // Each enclosing container names the next one by its current key (objects)
  // or not at all (arrays).
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
    path.push_back(frames[i].is_array ? std::nullopt : frames[i].last_key);
  }
  return path;
}

}  // namespace

std::expected<JsonDocument, std::string> parse_json_document(std::string_view text) {
  JsonDocument document;
  std::vector<Frame> frames;
  auto note = [&](int /*depth*/, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    switch (event) {
      case Event::object_start:
        frames.push_back({});
        break;
      case Event::array_start:
        frames.push_back({.is_array = true});
        break;
      case Event::object_end:
      case Event::array_end:
        frames.pop_back();
        break;
      case Event::key: {
        Frame& frame = frames.back();
        std::string key = parsed.get<std::string>();
        if (!frame.keys.insert(key).second) {
          document.duplicates.push_back({path_of(frames), key});
        }
        frame.last_key = std::move(key);
        break;
      }
      case Event::value:
        break;
    }
    return true;
  };
  try {
    document.value = nlohmann::json::parse(text, note);
  } catch (const nlohmann::json::exception& e) {  // parse_error, or out_of_range for a number
    return std::unexpected(e.what());
  }
  return document;
}

}  // namespace nelv::update
