#include "platform/logic/dialog_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nelv::platform {
namespace {

TEST(DialogText, CutsLongTextsAtACharacterWithAnEllipsis) {
  struct Case {
    std::string text;
    std::size_t max_chars;
    std::string shown;
  };
  const std::string cyrillic = "\xD0\xAF\xD0\xAF\xD0\xAF";  // three two-byte letters
  for (const Case& c : {
           Case{"short", 10, "short"},
           Case{"exactly10!", 10, "exactly10!"},
           Case{"eleven char", 10, "eleven cha\u2026"},
           Case{cyrillic, 2, "\xD0\xAF\xD0\xAF\u2026"},
           Case{cyrillic, 3, cyrillic},
           Case{"ab\xFF"
                "cd",
                10, "ab\uFFFDcd"},  // invalid bytes replaced
           Case{"", 10, ""},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_for_dialog(c.text, c.max_chars), c.shown);
  }
}

TEST(DialogText, AMegabyteTextIsCutWithoutReadingItAll) {
  const std::string huge(4 << 20, 'x');
  const std::string shown = text_for_dialog(huge);
  EXPECT_EQ(shown, std::string(kDialogTextMaxChars, 'x') + "\u2026");
  // A cut in the middle of a character at the bound of what is looked at.
  const std::string letters = std::string(1, 'a') + std::string(4 << 20, '\xD0');
  EXPECT_EQ(text_for_dialog(letters, 3), "a\uFFFD\uFFFD\u2026");
}

}  // namespace
}  // namespace nelv::platform
