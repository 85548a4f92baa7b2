#include "integration/logic/track_notification.hpp"

#include <utility>

#include "platform/logic/ascii_text.hpp"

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

CoverSource cover_source(std::string_view url, std::string_view site_origin) {
  if (is_document_of_origin(url, site_origin)) return CoverSource::site;
  // A host must follow the scheme; "https:" with an empty authority is no
  // address to fetch.
  constexpr std::string_view kHttps = "https://";
  if (url.size() > kHttps.size() && platform::starts_with_ignoring_case(url, kHttps) &&
      url[kHttps.size()] != '/')
    return CoverSource::public_https;
  return CoverSource::refused;
}

std::string notification_body(std::string_view text, std::optional<bool> reads_markup) {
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
