/*
 * Works out from the page and the player whether the site plays, and passes the answer on when it
 * changes and after each successful load. The three listeners share one PlayingRelay, which lives
 * as long as one of them is kept.
 */
#include "integration/web_process_collection.hpp"

#include <memory>
#include <optional>

#include "platform/web_process_playing.hpp"

namespace nelv::integration {
namespace {

struct PlayingRelay {
  platform::WebPage& page;
  MprisPlayer& player;
  std::optional<bool> told;

  // `again`: a process started since the last message has not heard it.
  void tell(bool again) {
    const bool playing = site_plays(page, player);
    // An empty `told` equals neither true nor false, so the first answer goes out even when it is
    // false.
    if (!again && told == playing) return;
    told = playing;
    platform::tell_web_processes_playing(page, playing);
  }
};

}  // namespace

void collect_web_process_garbage_while_playing(platform::Window& main, MprisPlayer& player) {
  if (!platform::web_processes_collect_while_playing()) return;
  auto relay = std::make_shared<PlayingRelay>(main.page(), player, std::nullopt);
  main.page().add_load_listener([relay](platform::WebPage&, const platform::PageLoadEvent& event) {
    if (event.stage == platform::PageLoad::finished && !event.failed) relay->tell(true);
  });
  main.page().add_audio_listener([relay](platform::WebPage&, bool) { relay->tell(false); });
  player.add_shown_listener([relay](const MediaDeclaration&, bool) { relay->tell(false); });
}

}  // namespace nelv::integration
