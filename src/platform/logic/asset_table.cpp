/*
 * Keeps Brotli-compressed pages under rooted keys and turns request paths into such keys. Adding,
 * lookup and resolving share the same rooting, so "a.html" and "/a.html" name one page. Nothing
 * unpacked is cached: get decompresses afresh on each call.
 */
#include "platform/logic/asset_table.hpp"

#include <brotli/decode.h>

#include <array>

#include "platform/logic/utf8.hpp"

namespace nelv::platform {
namespace {

std::string rooted(std::string_view key) {
  std::string out;
  if (key.empty() || key.front() != '/') out.push_back('/');
  out.append(key);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// A key added twice keeps the later page. Only a span is stored, so the compressed bytes must
// outlive the table.
void AssetTable::add(std::string_view key, CompressedPage page) { pages_[rooted(key)] = page; }

bool AssetTable::contains(std::string_view key) const { return pages_.contains(rooted(key)); }

std::expected<std::string, std::string> AssetTable::get(std::string_view key) const {
  const auto found = pages_.find(rooted(key));
  if (found == pages_.end()) return std::unexpected("asset not found: " + rooted(key));
  std::string out(found->second.size, '\0');
  std::size_t size = out.size();
  const auto result =
      BrotliDecoderDecompress(found->second.brotli.size(), found->second.brotli.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out.data()));
  // The declared size is both the room Brotli gets and the exact length expected, so a page that
  // unpacks shorter fails too.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != out.size())
    return std::unexpected("corrupt embedded asset: " + rooted(key));
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the sign: "%41" becomes "A", while "%4" and "%zz" stay as
    // written.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    bytes.push_back(text[i]);
  }
  // Checked only once all bytes are joined, because one character can span several escapes, as in
  // "%C3%A9".
  return to_utf8_lossy(bytes);
}

std::optional<std::string> resolve_asset_key(const AssetTable& table, std::string_view path) {
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string decoded = percent_decode_lossy(path);
  if (decoded.empty()) {
    decoded = "index.html";
  } else if (decoded.front() == '/') {
    decoded.erase(0, 1);
  }
  // The first key present wins: "/docs/" tries "/docs", "/docs.html", "/docs/index.html", then the
  // index page, which thus also answers unknown paths.
  const std::array<std::string, 4> candidates = {rooted(decoded), rooted(decoded + ".html"),
                                                 rooted(decoded + "/index.html"), "/index.html"};
  for (const auto& key : candidates)
    if (table.contains(key)) return key;
  return std::nullopt;
}

}  // namespace nelv::platform
