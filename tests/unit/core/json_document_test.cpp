#include "core/json_document.hpp"

#include <gtest/gtest.h>

#include <string>

namespace nelv::core {
namespace {

using Path = std::vector<std::optional<std::string>>;

TEST(JsonDocument, NotesEachDuplicateWithTheWayToItsObject) {
  const auto document = parse_json_document(
      R"({"a": 1, "a": 2, "p": {"k": {"x": 1, "x": 2}}, "l": [0, {"y": 1, "y": 2, "y": 3}]})");
  ASSERT_TRUE(document) << document.error();
  ASSERT_EQ(document->duplicates.size(), 4u);
  const auto& d = document->duplicates;
  EXPECT_EQ(d[0].key, "a");
  EXPECT_EQ(document->depth_of(d[0]), 0u);
  EXPECT_EQ(document->path_of(d[0]), Path{});
  EXPECT_EQ(d[1].key, "x");
  EXPECT_EQ(document->path_of(d[1]), (Path{"p", "k"}));
  EXPECT_EQ(document->depth_of(d[1]), 2u);
  EXPECT_EQ(d[2].key, "y");
  EXPECT_EQ(document->path_of(d[2]), (Path{"l", std::nullopt}));
  EXPECT_EQ(d[3].object, d[2].object);
  EXPECT_EQ(document->value["a"], 2);  // the value itself keeps the later one
}

TEST(JsonDocument, MemoryStaysLinearForDeepObjectsFullOfDuplicates) {
  // Every level of a deep nesting holds duplicates: a record that copied the
  // way to each would grow with depth times duplicates.
  constexpr int kDepth = 20000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += R"({"k": 1, "k": 2, "k": 3, "n": )";
  text += "0";
  for (int i = 0; i < kDepth; ++i) text += "}";
  const auto document = parse_json_document(text);
  ASSERT_TRUE(document) << document.error();
  EXPECT_EQ(document->duplicates.size(), 2u * kDepth);
  EXPECT_EQ(document->places.size(), static_cast<std::size_t>(kDepth));
  EXPECT_EQ(document->depth_of(document->duplicates.back()), kDepth - 1u);
}

TEST(JsonDocument, TextThatIsNotJsonGivesTheReadersMessage) {
  const auto document = parse_json_document("{\"a\": ");
  ASSERT_FALSE(document);
  EXPECT_NE(document.error().find("parse error"), std::string::npos) << document.error();
}

}  // namespace
}  // namespace nelv::core
