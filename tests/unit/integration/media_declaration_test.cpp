/*
 * Feeds JSON messages to parse_media_declaration and compares the MediaDeclaration that comes
 * back. Two outcomes are kept apart: a message that is no JSON object at all is refused, while a
 * bad field inside a good object is dropped and the rest is kept. Further tests cover where long
 * texts are cut, how the size limits fit together, and which document addresses
 * is_document_of_origin accepts.
 */
#include "integration/logic/media_declaration.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace nelv::integration {
namespace {

// Repeats a whole UTF-8 sequence, which the fill constructor of std::string cannot do because it
// repeats a single byte.
std::string repeated(std::string_view text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// The title goes in unescaped, so it must already be valid inside a JSON string: a bare quote or
// backslash would change the message.
std::string with_title(const std::string& title) {
  return R"({"metadata":{"title":")" + title + R"("}})";
}

TEST(MediaDeclaration, ReadsWhatThePageDeclaresAndCleansTheRest) {
  // Artwork is tried in order. In the case with six entries the script address, the file address,
  // the address with a space and the entry without src are passed over, the data:image one is
  // taken, and the last https one is not used. A position object with one bad number is dropped
  // whole: a position of 11 in a duration of 10 leaves no PositionState, not one held at 10.
  const struct {
    const char* name;
    std::string message;
    // Members left out of the braces keep their defaults, and the comparison covers the whole
    // declaration, so a field that wrongly came through also fails the case.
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
      {"first acceptable artwork wins",
       R"j({"metadata":{"artwork":[{"src":"javascript:alert(1)"},{"src":"file:///etc/passwd"},)j"
       R"({"src":"https://a b"},{"nosrc":1},{"src":"data:image/png;base64,AAAA"},{"src":"https://y"}]}})",
       {TrackMetadata{"", "", "", "data:image/png;base64,AAAA"}, PlaybackState::none,
        std::nullopt}},
      {"data that is no image",
       R"({"metadata":{"artwork":[{"src":"data:text/html,x"}]}})",
       {TrackMetadata{}, PlaybackState::none, std::nullopt}},
      {"too long an address",
       R"({"metadata":{"artwork":[{"src":"https://x/)" + std::string(kMaxArtUrlLength, 'a') +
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
    // The parse result has to be checked before it is dereferenced. The error is read only when
    // the assertion fails, which is when there is one.
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(MediaDeclaration, ReadsTheHandledActionsAndTheVolume) {
  // Builds the expected set through the same add that MediaActions offers, so the order of the
  // list plays no part in the table.
  const auto actions_of = [](std::initializer_list<MediaAction> list) {
    MediaActions actions;
    for (const auto action : list) actions.add(action);
    return actions;
  };
  // Unknown names use up places: eight times "skipad" and then "play" gives an empty set, because
  // the ninth name is no longer looked at. Names match by exact case, so "Play" is passed over. A
  // volume out of range is dropped, not clamped: 1.5 gives no volume.
  const struct {
    const char* name;
    std::string message;
    MediaActions actions;
    std::optional<double> volume;
  } cases[] = {
      {"the shell's actions",
       R"({"actions":["play","pause","stop","previoustrack","nexttrack","seekto","seekbackward",)"
       R"("seekforward"],"volume":0.5})",
       actions_of({MediaAction::play, MediaAction::pause, MediaAction::stop,
                   MediaAction::previoustrack, MediaAction::nexttrack, MediaAction::seekto,
                   MediaAction::seekbackward, MediaAction::seekforward}),
       0.5},
      {"others passed over", R"({"actions":["skipad","Play",5,null,"seekto"],"volume":0})",
       actions_of({MediaAction::seekto}), 0.0},
      {"only the first names count",
       R"({"actions":["skipad","skipad","skipad","skipad","skipad","skipad","skipad","skipad",)"
       R"("play"]})",
       {},
       std::nullopt},
      {"not a list, a volume out of range", R"({"actions":"play","volume":1.5})", {}, std::nullopt},
      {"a negative volume", R"({"volume":-0.1})", {}, std::nullopt},
      {"a volume that is text", R"({"volume":"1"})", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_media_declaration(c.message);
    ASSERT_TRUE(parsed) << c.name;
    EXPECT_EQ(parsed->actions, c.actions) << c.name;
    // Compared as optionals, so a declared volume of 0 stays distinct from no volume.
    EXPECT_EQ(parsed->volume, c.volume) << c.name;
  }
}

// Texts are cut where the page cuts them, in UTF-16 units, and never between
// the halves of a character.
TEST(MediaDeclaration, CutsTextsInTheUnitsThePageCounts) {
  const std::size_t limit = kMaxTextUnits;
  // The emoji is four bytes in UTF-8 but two UTF-16 units. After limit - 2 letters it ends exactly
  // at the bound and stays. After limit - 1 letters it would need limit + 1 units, so it is
  // dropped whole and the kept title is one unit short of the limit.
  const struct {
    const char* name;
    std::string title;
    std::string kept;
  } cases[] = {
      {"one-byte letters", std::string(limit + 1, 'a'), std::string(limit, 'a')},
      {"two-byte letters count one unit each", repeated("я", limit + 1), repeated("я", limit)},
      {"three-byte letters count one unit each", repeated("€", limit + 1), repeated("€", limit)},
      {"a pair that ends at the bound stays", std::string(limit - 2, 'a') + "😀",
       std::string(limit - 2, 'a') + "😀"},
      {"a pair across the bound goes whole", std::string(limit - 1, 'a') + "😀",
       std::string(limit - 1, 'a')},
      {"pairs only", repeated("😀", limit), repeated("😀", limit / 2)},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_media_declaration(with_title(c.title));
    ASSERT_TRUE(parsed && parsed->metadata) << c.name;
    EXPECT_EQ(parsed->metadata->title, c.kept) << c.name;
  }
}

// The longest message the page script can send: texts at their bound written
// in escapes, the longest cover it lets through with every character
// escaped, and the longest numbers. It is taken, cover and all; a cover one
// character longer, which the page never sends, is left out.
TEST(MediaDeclaration, TakesTheLongestMessageThePageSends) {
  // Six message bytes that decode to a single unit, so the text sits exactly at its bound once
  // decoded while taking six times that room in the message.
  const std::string text = repeated("\\u0001", kMaxTextUnits);
  const std::string prefix = "data:image/svg+xml,";
  for (const std::size_t length : {kMaxArtDataUrlLength, kMaxArtDataUrlLength + 1}) {
    // Each escaped quote is two bytes here and one character after decoding, so the decoded cover
    // is exactly length characters long, prefix included.
    const std::string cover = prefix + repeated("\\\"", length - prefix.size());
    // Chosen for its length alone. The test does not look at the position that comes out of it.
    const std::string number = "-1.7976931348623157e+308";
    const std::string message = R"({"metadata":{"title":")" + text + R"(","artist":")" + text +
                                R"(","album":")" + text + R"(","artwork":[{"src":")" + cover +
                                R"("}]},"playbackState":"playing","position":{"duration":)" +
                                number + R"(,"position":)" + number + R"(,"playbackRate":)" +
                                number + "}}";
    // The message is pure ASCII, so its size in bytes equals its size in UTF-16 units and can be
    // held against a limit counted in units. Raising a text or cover limit without this one would
    // fail here.
    ASSERT_LE(message.size(), kMaxDeclarationUnits);
    const auto parsed = parse_media_declaration(message);
    ASSERT_TRUE(parsed && parsed->metadata) << length;
    EXPECT_EQ(parsed->metadata->title, std::string(kMaxTextUnits, '\x01'));
    // One character too many empties the cover address but leaves the title and the rest of the
    // metadata in place.
    EXPECT_EQ(parsed->metadata->art_url.size(), length <= kMaxArtDataUrlLength ? length : 0);
  }
}

TEST(MediaDeclaration, RefusesMessagesThatAreNoDeclaration) {
  // An array or a bare string is valid JSON and is still refused, because a declaration must be an
  // object. The title in the last entry fills kMaxDeclarationBytes by itself, so the JSON around
  // it takes the message over the limit. The \xff entry is refused because that byte cannot occur
  // in UTF-8.
  const std::string refused[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      "{\"metadata\":",
      "{\"metadata\":{\"title\":\"\xff\"}}",
      "{\"metadata\":{\"title\":\"" + std::string(kMaxDeclarationBytes, 'a') + "\"}}",
  };
  // Only the first 40 bytes are printed, as one of the messages is as long as the size limit.
  for (const auto& message : refused)
    EXPECT_FALSE(parse_media_declaration(message)) << message.substr(0, 40);
}

TEST(MediaDeclaration, DocumentOfOrigin) {
  // A plain prefix test would not do: the origin must be followed by the end of the text, a slash
  // or a question mark. A dot carries the host name on, a colon adds another port, and an at sign
  // turns the familiar part into user information before a different host.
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
