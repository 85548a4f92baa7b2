#pragma once
// The actions of the page's media session the shell can ask for (the media
// session API's MediaSessionAction names), and the set the page has handlers
// for.

#include <bitset>
#include <cstddef>
#include <optional>
#include <string_view>

namespace nelv::integration {

enum class MediaAction {
  play,
  pause,
  stop,
  previoustrack,
  nexttrack,
  seekto,
  seekbackward,
  seekforward,
};
inline constexpr std::size_t kMediaActionCount = 8;

// The actions a page registered a handler for.
class MediaActions {
 public:
  bool has(MediaAction action) const { return bits_.test(static_cast<std::size_t>(action)); }
  void add(MediaAction action) { bits_.set(static_cast<std::size_t>(action)); }
  bool operator==(const MediaActions&) const = default;

 private:
  std::bitset<kMediaActionCount> bits_;
};

// The API's name of the action ("nexttrack").
std::string_view media_action_name(MediaAction action);
// The action of that name; none for the API's other actions and for any
// other text.
std::optional<MediaAction> media_action_named(std::string_view name);

}  // namespace nelv::integration
