#include "integration/logic/media_declaration.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nelv::integration {
namespace {

const std::string kLong(5000, 'a');
// One byte, then two-byte letters: the cut at 4096 falls inside a letter.
const std::string kCyrillic = [] {
  std::string text = "x";
  for (int i = 0; i < 2100; ++i) text += "я";
  return text;
}();

TEST(MediaDeclaration, ReadsWhatThePageDeclaresAndCleansTheRest) {
  const struct {
    const char* name;
    std::string message;
    MediaDeclaration expected;
  } cases[] = {
      {"full",
       R"({"metadata":{"title":"T","artist":"A","album":"B","artwork":[{"src":"https://x/c.png"}]},)"
       R"("playbackState":"playing","position":{"duration":120.5,"position":3,"playbackRate":1}})",
       {TrackMetadata{"T", "A", "B", "https://x/c.png"}, PlaybackState::playing,
        PositionState{120.5, 3, 1}}},
      {"hello", "{}", {}},
      {"paused, no metadata",
       R"({"metadata":null,"playbackState":"paused"})",
       {std::nullopt, PlaybackState::paused, std::nullopt}},
      {"unknown state", R"({"playbackState":"stopped"})", {}},
      {"wrong types read as empty",
       R"({"metadata":{"title":5,"artist":["x"],"album":null,"artwork":"https://x"},"playbackState":1})",
       {TrackMetadata{}, PlaybackState::none, std::nullopt}},
      {"long text is cut",
       R"({"metadata":{"title":")" + kLong + R"("}})",
       {TrackMetadata{std::string(kMaxTextBytes, 'a'), "", "", ""}, PlaybackState::none,
        std::nullopt}},
      {"cut on a character boundary",
       R"({"metadata":{"title":")" + kCyrillic + R"("}})",
       {TrackMetadata{kCyrillic.substr(0, kMaxTextBytes - 1), "", "", ""}, PlaybackState::none,
        std::nullopt}},
      {"first acceptable artwork wins",
       R"j({"metadata":{"artwork":[{"src":"javascript:alert(1)"},{"src":"file:///etc/passwd"},)j"
       R"({"src":"https://a b"},{"nosrc":1},{"src":"data:image/png;base64,AAAA"},{"src":"https://y"}]}})",
       {TrackMetadata{"", "", "", "data:image/png;base64,AAAA"}, PlaybackState::none,
        std::nullopt}},
      {"data that is no image",
       R"({"metadata":{"artwork":[{"src":"data:text/html,x"}]}})",
       {TrackMetadata{}, PlaybackState::none, std::nullopt}},
      {"too long an address",
       R"({"metadata":{"artwork":[{"src":"https://x/)" + std::string(kMaxArtUrlBytes, 'a') +
           R"("}]}})",
       {TrackMetadata{}, PlaybackState::none, std::nullopt}},
      {"position beyond the duration", R"({"position":{"duration":10,"position":11}})", {}},
      {"negative duration", R"({"position":{"duration":-1}})", {}},
      {"zero rate", R"({"position":{"duration":10,"playbackRate":0}})", {}},
      {"defaults of position and rate",
       R"({"position":{"duration":10}})",
       {std::nullopt, PlaybackState::none, PositionState{10, 0, 1}}},
      {"duration as text", R"({"position":{"duration":"10"}})", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_media_declaration(c.message);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(MediaDeclaration, RefusesMessagesThatAreNoDeclaration) {
  const std::string refused[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      "{\"metadata\":",
      "{\"metadata\":{\"title\":\"\xff\"}}",
      "{\"metadata\":{\"title\":\"" + std::string(kMaxDeclarationBytes, 'a') + "\"}}",
  };
  for (const auto& message : refused)
    EXPECT_FALSE(parse_media_declaration(message)) << message.substr(0, 40);
}

TEST(MediaDeclaration, DocumentOfOrigin) {
  const struct {
    const char* uri;
    bool of_origin;
  } cases[] = {
      {"https://music.nelv.ru", true},
      {"https://music.nelv.ru/", true},
      {"https://music.nelv.ru/track/1?x#y", true},
      {"https://music.nelv.ru?x", true},
      {"https://music.nelv.ru.evil.example/", false},
      {"https://music.nelv.ru:8443/", false},
      {"https://music.nelv.ru@evil.example/", false},
      {"http://music.nelv.ru/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(is_document_of_origin(c.uri, "https://music.nelv.ru"), c.of_origin) << c.uri;
}

}  // namespace
}  // namespace nelv::integration
