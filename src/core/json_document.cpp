#include "core/json_document.hpp"

#include <algorithm>
#include <set>

namespace nelv::core {
namespace {

struct Frame {
  bool is_array = false;
  std::set<std::string, std::less<>> keys;
  std::optional<std::string> last_key;
  std::optional<std::size_t> place;  // made when a duplicate needs it
};

// The place of the innermost open container, made together with those of
// the containers around it that have none yet. Each container gets at most
// one place, which keeps the whole record linear in the text.
std::size_t place_of(std::vector<Frame>& frames, std::vector<JsonPlace>& places) {
  std::size_t first_missing = frames.size();
  while (first_missing > 0 && !frames[first_missing - 1].place) --first_missing;
  for (std::size_t i = first_missing; i < frames.size(); ++i) {
    JsonPlace place{.depth = i};
    if (i > 0) {
      place.parent = frames[i - 1].place;
      if (!frames[i - 1].is_array) place.key = frames[i - 1].last_key;
    }
    frames[i].place = places.size();
    places.push_back(std::move(place));
  }
  return *frames.back().place;
}

}  // namespace

std::vector<std::optional<std::string>> JsonDocument::path_of(
    const JsonDuplicateKey& duplicate) const {
  std::vector<std::optional<std::string>> path;
  for (const JsonPlace* place = &places[duplicate.object]; place->parent;
       place = &places[*place->parent]) {
    path.push_back(place->key);
  }
  std::ranges::reverse(path);
  return path;
}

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
        if (frame.keys.contains(key)) {
          document.duplicates.push_back({place_of(frames, document.places), key});
        } else {
          frame.keys.insert(key);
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

}  // namespace nelv::core
