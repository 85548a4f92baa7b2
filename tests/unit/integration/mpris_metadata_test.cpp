/*
 * Checks the GVariants that mpris_variant makes by printing them in GLib's text form, and checks
 * that the command line help covers the flags of shell_commands. Printing with types lets one
 * string comparison catch a wrong value, a wrong D-Bus type, a wrong key order and a field that
 * should have been left out.
 */
#include "integration/mpris_metadata.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "integration/command_line_actions.hpp"
#include "integration/logic/shell_command.hpp"

namespace nelv::integration {
namespace {

struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

std::string printed(GVariant* floating) {
  // A new GVariant has a floating reference that nobody owns. Sinking it makes this pointer the
  // owner, so that the unref in the deleter balances it.
  std::unique_ptr<GVariant, VariantUnref> value(g_variant_ref_sink(floating));
  // TRUE asks for type annotations, which is why int64 and objectpath show up in the expected
  // texts. The returned text is allocated and has to go back through g_free.
  gchar* text = g_variant_print(value.get(), TRUE);
  std::string result(text);
  g_free(text);
  return result;
}

TEST(MprisMetadata, ValuesTakeTheirDBusTypesAndEmptyFieldsAreLeftOut) {
  // An empty text or a length of 0 drops its key, but the track id is present even with no track.
  const struct {
    const char* name;
    MprisValue value;
    const char* expected;
  } cases[] = {
      {"no track", MprisTrack{},
       "{'mpris:trackid': <objectpath '/org/mpris/MediaPlayer2/TrackList/NoTrack'>}"},
      {"full",
       MprisTrack{"/org/nelvmusic/track/7", "Утро", "Квартет", "Синусоиды", "https://x/c.svg",
                  12'500'000},
       "{'mpris:trackid': <objectpath '/org/nelvmusic/track/7'>, 'xesam:title': <'Утро'>, "
       "'xesam:artist': <['Квартет']>, 'xesam:album': <'Синусоиды'>, "
       "'mpris:artUrl': <'https://x/c.svg'>, 'mpris:length': <int64 12500000>}"},
      {"empty fields left out", MprisTrack{"/org/nelvmusic/track/7", "T", "", "", "", 0},
       "{'mpris:trackid': <objectpath '/org/nelvmusic/track/7'>, 'xesam:title': <'T'>}"},
      {"boolean", true, "true"},
      {"rate", 0.5, "0.5"},
      {"position", std::int64_t{15'000'000}, "int64 15000000"},
      {"status", std::string("Paused"), "'Paused'"},
  };
  for (const auto& c : cases) EXPECT_EQ(printed(mpris_variant(c.value)), c.expected) << c.name;
}

TEST(CommandLineHelp, IsAskedForByEitherSpellingAndListsEveryFlag) {
  EXPECT_TRUE(wants_help(std::vector<std::string>{"--next", "--help"}));
  EXPECT_TRUE(wants_help(std::vector<std::string>{"-h"}));
  EXPECT_FALSE(wants_help(std::vector<std::string>{"--next"}));
  const std::string help = command_line_help("nelvmusic");
  // Commands without a flag are skipped because a search for an empty string succeeds in any text
  // and would prove nothing.
  for (const auto& command : shell_commands())
    if (!command.flag.empty()) {
      EXPECT_NE(help.find(command.flag), std::string::npos) << command.flag;
    }
}

}  // namespace
}  // namespace nelv::integration
