/*
 * Decides whether a media declaration is a new track to announce, and builds the announcement's
 * text. TrackAnnouncer compares title and artist with the last pair it saw, so next must see
 * declarations in order, those made while main is active included. The body it returns is
 * unescaped; notification_body makes it fit the server.
 */
#include "integration/logic/track_notification.hpp"

#include <utility>

#include "integration/logic/cover_cache.hpp"

namespace nelv::integration {
namespace {

std::string escape_notification_markup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

std::string notification_body(std::string_view text, std::optional<bool> reads_markup) {
  // An unknown capability (nullopt) is not equal to false, so it is escaped as well.
  if (reads_markup == false) return std::string(text);
  return escape_notification_markup(text);
}

std::optional<TrackNotification> TrackAnnouncer::next(const MediaDeclaration& declared,
                                                      bool main_active) {
  if (!declared.metadata || declared.metadata->title.empty()) return std::nullopt;
  const TrackMetadata& track = *declared.metadata;
  std::pair<std::string, std::string> key{track.title, track.artist};
  if (last_ == key) return std::nullopt;
  const bool first = !last_;
  // Stored before main_active is looked at: a track that began while main was active is not
  // announced once main loses focus.
  last_ = std::move(key);
  if (first || main_active) return std::nullopt;

  TrackNotification notification{.summary = track.title};
  notification.body = track.artist;
  if (!track.album.empty()) {
    if (!notification.body.empty()) notification.body += '\n';
    notification.body += track.album;
  }
  if (cover_source(track.art_url, site_origin_) != CoverSource::refused)
    notification.cover_url = track.art_url;
  return notification;
}

}  // namespace nelv::integration
