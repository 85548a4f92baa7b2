#include "integration/logic/cover_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace nelv::integration {
namespace {

constexpr const char* kSite = "http://127.0.0.1:47811";

TEST(CoverCache, CoversComeFromTheSiteThePublicHttpsWebOrThePageItself) {
  const struct {
    const char* url;
    CoverSource source;
  } cases[] = {
      {"http://127.0.0.1:47811/static/cover.png", CoverSource::site},
      {"http://127.0.0.1:47811", CoverSource::site},
      {"https://cdn.example.org/a.jpg", CoverSource::public_https},
      {"HTTPS://cdn.example.org/a.jpg", CoverSource::public_https},
      {"data:image/png;base64,AAAA", CoverSource::inline_data},
      {"DATA:image/jpeg;base64,AAAA", CoverSource::inline_data},
      {"data:text/html;base64,AAAA", CoverSource::refused},
      {"http://cdn.example.org/a.jpg", CoverSource::refused},
      {"http://127.0.0.1:47812/static/cover.png", CoverSource::refused},
      {"http://127.0.0.1:4781/x.png", CoverSource::refused},
      {"http://127.0.0.1:47811@evil.example/x.png", CoverSource::refused},
      {"http://127.0.0.1:478110/x.png", CoverSource::refused},
      {"file:///etc/passwd", CoverSource::refused},
      {"https:///etc/passwd", CoverSource::refused},
      {"https://", CoverSource::refused},
      {"", CoverSource::refused},
  };
  for (const auto& [url, source] : cases) EXPECT_EQ(cover_source(url, kSite), source) << url;
}

TEST(CoverCache, AnInlineCoverIsBase64OrRefused) {
  const struct {
    const char* url;
    std::expected<std::string, std::string> bytes;
  } cases[] = {
      {"data:image/png;base64,iVBORw0K", std::string("\x89PNG\r\n", 6)},
      {"data:image/jpeg;name=x;BASE64,/9j/", std::string("\xFF\xD8\xFF")},
      {"data:image/png;base64,aGk=", std::string("hi")},
      {"data:image/png;base64,aGk", std::string("hi")},
      {"data:image/png;base64,", std::string()},
      {"data:image/png;base64,a", std::unexpected("the inline cover is not base64")},
      {"data:image/png;base64,aG k=", std::unexpected("the inline cover is not base64")},
      {"data:image/png,%89PNG", std::unexpected("the inline cover is not base64")},
      {"data:image/png;base64", std::unexpected("the inline cover has no data")},
      {"https://example.org/a.png", std::unexpected("not an inline image")},
  };
  for (const auto& [url, bytes] : cases) EXPECT_EQ(inline_cover_bytes(url), bytes) << url;
}

TEST(CoverCache, EachAddressHasAFileOfItsOwnThatTheSweepKeeps) {
  const std::string a = cover_file_name("https://cdn.example.org/a.jpg", "jpg");
  EXPECT_EQ(a, cover_file_name("https://cdn.example.org/a.jpg", "jpg"));
  EXPECT_EQ(a.size(), 20u);
  EXPECT_TRUE(a.ends_with(".jpg"));
  EXPECT_NE(a, cover_file_name("https://cdn.example.org/b.jpg", "jpg"));
  EXPECT_NE(a.substr(0, 16),
            cover_file_name("https://cdn.example.org/a.jpg?", "jpg").substr(0, 16));
  EXPECT_TRUE(covers_to_sweep({{a, 1}, {cover_file_name("x", "png"), 2}}, 2).empty());
}

TEST(CoverCache, TheSweepKeepsTheNewestCoversAndRemovesAllElse) {
  std::vector<CachedCoverFile> files;
  for (int i = 0; i < 5; ++i) files.push_back({cover_file_name(std::to_string(i), "png"), i});
  // An interrupted write's leftover and whatever else is not a cover.
  files.push_back({cover_file_name("9", "png") + ".tmp-ab12", 100});
  files.push_back({"notes.txt", 100});
  files.push_back({"0123456789abcdeF.png", 100});
  files.push_back({"0123456789abcdef.gif", 100});
  auto swept = covers_to_sweep(files, 2);
  std::sort(swept.begin(), swept.end());
  std::vector<std::string> expected{cover_file_name("0", "png"),
                                    cover_file_name("1", "png"),
                                    cover_file_name("2", "png"),
                                    cover_file_name("9", "png") + ".tmp-ab12",
                                    "notes.txt",
                                    "0123456789abcdeF.png",
                                    "0123456789abcdef.gif"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(swept, expected);
  // Covers of the same time: the choice does not depend on the listing's order.
  std::vector<CachedCoverFile> tied{{cover_file_name("b", "jpg"), 7},
                                    {cover_file_name("a", "jpg"), 7}};
  auto reversed = tied;
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(covers_to_sweep(tied, 1), covers_to_sweep(reversed, 1));
}

}  // namespace
}  // namespace nelv::integration
