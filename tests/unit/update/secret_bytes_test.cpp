#include "update/logic/installation/secret_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nelv::update {
namespace {

TEST(SecretBytes, TrimsAsciiWhiteSpaceAtBothEnds) {
  struct Case {
    std::string_view text, trimmed;
  };
  // The last case starts with a UTF-8 no-break space, which stays because it is not ASCII.
  for (const Case& c : {Case{" \t pass word \r\n", "pass word"}, Case{"pw", "pw"}, Case{" \n ", ""},
                        Case{"", ""}, Case{"\xC2\xA0pw", "\xC2\xA0pw"}}) {
    SecretBytes bytes;
    bytes.append(c.text);
    bytes.trim();
    EXPECT_EQ(bytes.view(), c.trimmed) << c.text;
  }
}

TEST(SecretBytes, KeepsItsBytesAcrossGrowth) {
  SecretBytes bytes;
  std::string expected;
  // The pieces add up to 10 * 2 + 90 * 3 = 290 bytes.
  for (int i = 0; i < 100; ++i) {
    const std::string piece = std::to_string(i) + ',';
    bytes.append(piece);
    expected += piece;
  }
  EXPECT_EQ(bytes.view(), expected);
  bytes.clear();
  EXPECT_EQ(bytes.view(), "");
}

}  // namespace
}  // namespace nelv::update
