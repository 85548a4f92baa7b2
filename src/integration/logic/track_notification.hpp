#pragma once
// When the shell announces a track and what the announcement says, as plain
// values: the D-Bus side only fetches the cover and sends.

#include <optional>
#include <string>
#include <string_view>

#include "integration/logic/media_declaration.hpp"

namespace nelv::integration {

struct TrackNotification {
  std::string summary;  // the title
  std::string body;     // the artist and the album, a line each, as plain text
  // The declared cover, for the notification's image; empty for none.
  std::string cover_url;

  bool operator==(const TrackNotification&) const = default;
};

// The plain `text` as the body for a server that reads markup there
// (`reads_markup`, from its capabilities) or may: &, < and > are written as
// entities unless the server said it reads none.
std::string notification_body(std::string_view text, std::optional<bool> reads_markup);

class TrackAnnouncer {
 public:
  explicit TrackAnnouncer(std::string site_origin) : site_origin_(std::move(site_origin)) {}

  // The notification due after the player showed `declared`: one when the
  // declared track (its title or artist) differs from the last one declared
  // and `main` is not the active window. The first track declared after the
  // start is no change, and neither is a page that goes away or comes back
  // with the same track; position, cover and play or pause never are.
  std::optional<TrackNotification> next(const MediaDeclaration& declared, bool main_active);

 private:
  std::string site_origin_;
  std::optional<std::pair<std::string, std::string>> last_;
};

}  // namespace nelv::integration
