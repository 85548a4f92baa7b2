// The page's media declaration, as any page could make it: a message is read
// or refused with a reason, what is read keeps to the bounds the desktop's
// player relies on, and the player's state follows it without leaving them.

#include "integration/logic/media_declaration.hpp"

#include <cctype>
#include <cmath>
#include <optional>
#include <string>

#include "check.hpp"
#include "integration/logic/mpris_state.hpp"

using namespace nelv;
using namespace nelv::integration;

namespace {

// The text's length in UTF-16 units, or std::nullopt when it is no whole
// UTF-8 (a cut inside a character).
std::optional<std::size_t> utf16_units(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length: "é" (C3 A9) starts with C3 and takes 2 bytes.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A continuation byte cannot start a character; the line above would have counted it as a lead
    // of 2.
    if (lead >= 0x80 && lead < 0xC0) return std::nullopt;
    // Must come before the loop, which reads up to text[i + length - 1].
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
    // Only four-byte characters lie above U+FFFF and need a surrogate pair: "a" followed by an
    // emoji is 5 bytes but 3 units.
    units += length == 4 ? 2 : 1;
    i += length;
  }
  return units;
}

bool within_bound(const std::string& text) {
  const auto units = utf16_units(text);
  return units && *units <= kMaxTextUnits;
}

bool starts_with_lowered(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// An empty address means no cover and passes. Lengths are counted in bytes here, not in UTF-16
// units, and embedded images have a limit of their own.
bool acceptable_cover(const std::string& url) {
  if (url.empty()) return true;
  if (starts_with_lowered(url, "data:image/")) return url.size() <= kMaxArtDataUrlLength;
  return (starts_with_lowered(url, "https://") || starts_with_lowered(url, "http://")) &&
         url.size() <= kMaxArtUrlLength;
}

// Declares the same thing twice, at 0 and at 2,000,000, carrying the state over, so the second
// round starts from a state that already holds this declaration. Properties are read 5,000,000
// after each, so a position carried forward by the elapsed time must still stop at the duration.
void check_player(const MediaDeclaration& declaration) {
  MprisState state;
  for (const std::int64_t now : {std::int64_t{0}, std::int64_t{2'000'000}}) {
    const auto change = next_mpris_state(state, declaration, now);
    state = change.state;
    for (const auto& [name, value] : mpris_player_properties(state, now + 5'000'000)) {
      if (name == "Rate") {
        const double rate = std::get<double>(value);
        fuzz::check(rate != 0 && rate >= kMinimumRate && rate <= kMaximumRate,
                    "the rate stays within its stated bounds");
      } else if (name == "Position") {
        // Without a declared position the end is 0, which leaves 0 as the one position allowed.
        const std::int64_t end =
            declaration.position ? to_microseconds(declaration.position->duration) : 0;
        const std::int64_t position = std::get<std::int64_t>(value);
        fuzz::check(position >= 0 && position <= end, "the position stays within the track");
      } else if (name == "Volume") {
        const double volume = std::get<double>(value);
        fuzz::check(volume >= 0 && volume <= 1, "the volume stays within 0 and 1");
      } else if (name == "CanControl") {
        fuzz::check(std::get<bool>(value), "the player is always controllable");
      }
    }
    // Only the second round, where now is above 0, may report a seek.
    fuzz::check(!change.seeked || now > 0, "a first declaration is no seek");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto declaration = parse_media_declaration(fuzz::as_text(data, size));
  if (!declaration) {
    fuzz::check(!declaration.error().empty(), "a refused declaration says why");
    return 0;
  }
  if (const auto& metadata = declaration->metadata) {
    fuzz::check(within_bound(metadata->title) && within_bound(metadata->artist) &&
                    within_bound(metadata->album),
                "texts are whole characters within their bound");
    fuzz::check(acceptable_cover(metadata->art_url), "a cover is an address the desktop can take");
  }
  if (const auto& position = declaration->position) {
    // The finite duration also bounds the position, and a NaN position fails the comparisons.
    fuzz::check(std::isfinite(position->duration) && position->duration >= 0 &&
                    position->position >= 0 && position->position <= position->duration,
                "the position lies within a known duration");
    fuzz::check(position->rate != 0 && std::fabs(position->rate) <= kMaxPlaybackRate,
                "the rate is within bounds and not zero");
  }
  check_player(*declaration);
  return 0;
}
