#include "integration/logic/page_call.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "integration/logic/shell_command.hpp"

namespace nelv::integration {
namespace {

constexpr double kVolumeNotch = 0.05;
// The wheel angle of one notch, as Qt and KDE's panels count it.
constexpr int kWheelAngleNotch = 120;

std::optional<MediaActionDetails> handler_for(const MediaDeclaration& page, MediaAction action) {
  if (!page.actions.has(action)) return std::nullopt;
  return MediaActionDetails{action, std::nullopt, std::nullopt};
}

std::optional<PageCall> call(std::string_view bridge_method,
                             std::optional<MediaActionDetails> handler) {
  if (bridge_method.empty() && !handler) return std::nullopt;
  return PageCall{bridge_method, handler, std::nullopt};
}

std::optional<PageCall> volume(double level) {
  if (std::isnan(level)) return std::nullopt;
  return PageCall{{}, std::nullopt, std::clamp(level, 0.0, 1.0)};
}

std::optional<PageCall> seek_to(const MediaDeclaration& page, double seconds) {
  if (!page.actions.has(MediaAction::seekto) || std::isnan(seconds)) return std::nullopt;
  double target = std::max(seconds, 0.0);
  if (page.position) target = std::min(target, page.position->duration);
  return call({}, MediaActionDetails{MediaAction::seekto, target, std::nullopt});
}

std::optional<PageCall> seek_by(const MediaDeclaration& page, double offset,
                                std::optional<double> position) {
  // The player says it can seek only for a page with a seekto handler, and
  // the media interface has a player that cannot seek ignore Seek, even one
  // that would end the track.
  if (!page.actions.has(MediaAction::seekto) || std::isnan(offset) || offset == 0)
    return std::nullopt;
  if (page.position && position) {
    const double target = *position + offset;
    if (target > page.position->duration)
      return call(info(ShellCommand::next).bridge_method,
                  handler_for(page, MediaAction::nexttrack));
    return seek_to(page, target);
  }
  // The page knows best where it is: it moves by the offset itself.
  const MediaAction relative = offset > 0 ? MediaAction::seekforward : MediaAction::seekbackward;
  if (!page.actions.has(relative)) return std::nullopt;
  return call({}, MediaActionDetails{relative, std::nullopt, std::fabs(offset)});
}

}  // namespace

std::optional<PageCall> page_call(PageRequest request, double value, const MediaDeclaration& page,
                                  std::optional<double> position) {
  const bool playing = page.playback == PlaybackState::playing;
  const std::string_view toggle = info(ShellCommand::play_pause).bridge_method;
  switch (request) {
    case PageRequest::play_pause:
      return call(toggle, handler_for(page, playing ? MediaAction::pause : MediaAction::play));
    case PageRequest::play:
      if (playing) return std::nullopt;
      return call(toggle, handler_for(page, MediaAction::play));
    case PageRequest::pause:
      if (!playing) return std::nullopt;
      return call(toggle, handler_for(page, MediaAction::pause));
    case PageRequest::stop: {
      // A page without a stop handler is paused; the bridge only toggles.
      auto handler = handler_for(page, MediaAction::stop);
      if (!handler && playing) handler = handler_for(page, MediaAction::pause);
      return call(playing ? toggle : std::string_view{}, handler);
    }
    case PageRequest::next:
      return call(info(ShellCommand::next).bridge_method,
                  handler_for(page, MediaAction::nexttrack));
    case PageRequest::previous:
      return call(info(ShellCommand::previous).bridge_method,
                  handler_for(page, MediaAction::previoustrack));
    case PageRequest::seek_to:
      return seek_to(page, value);
    case PageRequest::seek_by:
      return seek_by(page, value, position);
    case PageRequest::set_volume:
      return volume(value);
    case PageRequest::change_volume:
      if (value == 0) return std::nullopt;
      return volume(page.volume.value_or(1.0) + value);
  }
  return std::nullopt;
}

double volume_change_for_scroll(bool up, int distance) {
  if (distance == 0) return 0;
  // However far a panel says the wheel went, it moves the volume across
  // its range at most. The size is taken in a wider type: INT_MIN has no
  // positive int.
  constexpr std::int64_t kNotchesAcross = 20;
  const std::int64_t size = std::abs(static_cast<std::int64_t>(distance));
  const auto notches = std::clamp<std::int64_t>(size / kWheelAngleNotch, 1, kNotchesAcross);
  return static_cast<double>(up ? notches : -notches) * kVolumeNotch;
}

std::string page_request_json(const PageCall& call) {
  nlohmann::json request = nlohmann::json::object();
  if (call.volume) {
    request["volume"] = *call.volume;
  } else if (call.handler) {
    request["action"] = media_action_name(call.handler->action);
    if (call.handler->seek_time) {
      request["seekTime"] = *call.handler->seek_time;
      request["fastSeek"] = false;
    }
    if (call.handler->seek_offset) request["seekOffset"] = *call.handler->seek_offset;
  } else {
    return {};
  }
  return request.dump();
}

}  // namespace nelv::integration
