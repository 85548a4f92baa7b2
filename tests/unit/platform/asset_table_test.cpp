/*
 * Exercises the table of Brotli-compressed pages: how a requested path is turned into a key, how a
 * page is decompressed on the way out, and how percent-encoded text is decoded. The fixture
 * compresses pages at run time and keeps their bytes alive next to the table.
 */
#include "platform/logic/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nelv::platform {
namespace {

// Compressed pages must outlive the table that points at them.
struct Fixture {
  std::vector<std::vector<unsigned char>> storage;
  // Declared after the storage, so it is destroyed first.
  AssetTable table;

  void add(const std::string& key, const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    // In and out: the buffer's capacity goes in, the compressed length comes back.
    size_t size = out.size();
    ASSERT_TRUE(BrotliEncoderCompress(
        BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
        reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
    out.resize(size);
    // When the outer vector grows, the inner ones are moved and keep their heap buffers, so pages
    // added earlier still point at valid bytes.
    storage.push_back(std::move(out));
    table.add(key, CompressedPage{storage.back(), text.size()});
  }
};

TEST(AssetLookup, ResolvesPathsLikeTheShellServesThem) {
  Fixture fixture;
  fixture.add("/splash.html", "splash");
  // Added without a leading slash, yet the cases below expect "/index.html": adding roots the key.
  fixture.add("index.html", "index");
  fixture.add("/docs/index.html", "docs");
  fixture.add("/caf\xC3\xA9.html", "accent");

  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"/splash.html", "/splash.html"},
      {"splash.html", "/splash.html"},
      {"/splash", "/splash.html"},        // ".html" fallback
      {"/splash.html/", "/splash.html"},  // one trailing slash removed
      {"", "/index.html"},                // bare root
      {"/", "/index.html"},
      {"/favicon.ico", "/index.html"},      // unknown paths fall back to the index
      {"/docs", "/docs/index.html"},        // directory index
      {"/%73plash.html", "/splash.html"},   // percent-encoded
      {"/caf%C3%A9", "/caf\xC3\xA9.html"},  // encoded UTF-8
      {"/%zz", "/index.html"},              // invalid sequence kept, then no match
      {"/%", "/index.html"},
      {"/%FF", "/index.html"},            // invalid UTF-8 replaced, no match
      {"//splash.html", "/splash.html"},  // the remaining slash already roots the key
  };
  for (const auto& c : cases) {
    const auto key = resolve_asset_key(fixture.table, c.path);
    ASSERT_TRUE(key.has_value()) << c.path;
    EXPECT_EQ(*key, c.key) << c.path;
  }
}

// The index is the last fallback, so without it an unknown path gives no key at all.
TEST(AssetLookup, MissesWithoutAnIndexPage) {
  Fixture fixture;
  fixture.add("/splash.html", "splash");
  EXPECT_FALSE(resolve_asset_key(fixture.table, "/nothing").has_value());
}

TEST(AssetLookup, ServesDecompressedBytesUnchanged) {
  Fixture fixture;
  const std::string page = "<!doctype html>\n<title>x</title>\xE2\x80\x94";
  fixture.add("/page.html", page);
  EXPECT_EQ(fixture.table.get("page.html").value(), page);
  EXPECT_FALSE(fixture.table.get("/missing.html").has_value());
}

TEST(AssetLookup, ReportsCorruptData) {
  AssetTable table;
  static const unsigned char garbage[] = {0xFF, 0x00, 0x13, 0x37};
  // The array is static, so it outlives the table; the failed decompression must surface as no
  // value.
  table.add("/bad.html", CompressedPage{garbage, 100});
  EXPECT_FALSE(table.get("/bad.html").has_value());
}

// In "%C3%28" the first byte announces a second that never comes: it becomes one U+FFFD and the
// "(" survives. An encoded surrogate is invalid from its first byte, so its three bytes give three
// replacements.
TEST(PercentDecode, KeepsInvalidSequencesAndReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_lossy("a%20b"), "a b");
  EXPECT_EQ(percent_decode_lossy("100%"), "100%");
  EXPECT_EQ(percent_decode_lossy("%4"), "%4");
  EXPECT_EQ(percent_decode_lossy("%g1"), "%g1");
  EXPECT_EQ(percent_decode_lossy("%C3%28"), "\xEF\xBF\xBD(");
  EXPECT_EQ(percent_decode_lossy("%ED%A0%80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace nelv::platform
