/*
 * Classifies cover addresses, decodes inline ones, and names and selects cache files, all without
 * touching disk or network. An address is hashed into a key, and the key plus an extension becomes
 * the file name. The sweep recognises covers by that same shape, so a change to the key's length
 * or digits, or to the extensions, must be made in is_cover_file_name too, or the sweep would
 * remove every new cover.
 */
#include "integration/logic/cover_cache.hpp"

#include <algorithm>
#include <array>

#include "integration/logic/media_declaration.hpp"
#include "platform/logic/ascii_text.hpp"

namespace nelv::integration {
namespace {

constexpr std::string_view kDataImage = "data:image/";
constexpr std::string_view kBase64 = ";base64,";
constexpr std::size_t kNameHexDigits = 16;

// Takes the standard and the URL-safe alphabet alike; anything else, whitespace and an inner '='
// included, gives -1 and fails the decoding.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  while (text.ends_with('=')) text.remove_suffix(1);
  std::string bytes;
  // The extra 2 covers an unpadded tail: 7 characters give 7 / 4 * 3 + 2 = 5 bytes.
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    const int value = base64_value(c);
    if (value < 0) return std::unexpected("the inline cover is not base64");
    // Bits already written out stay above the `held` low ones and drop off the top. "TQ" gives 19
    // and 16, so bits is 1232 with 12 held; shifted right by 4 that is 77, 'M', and the 4 bits
    // left are ignored.
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes.push_back(static_cast<char>((bits >> held) & 0xFF));
    }
  }
  // One character left over holds less than a byte.
  if (held >= 6) return std::unexpected("the inline cover is not base64");
  return bytes;
}

// FNV-1a, 64 bits: a stable name for an address, not a secret.
std::uint64_t address_hash(std::string_view url) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : url) {
    // Without the cast, a byte above 0x7F would hash differently where char is signed.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

bool is_cover_file_name(std::string_view name) {
  // The length is checked first because the substr and the iterator range below rely on it.
  if (name.size() != kNameHexDigits + 4) return false;
  const std::string_view extension = name.substr(kNameHexDigits);
  if (extension != ".png" && extension != ".jpg") return false;
  return std::all_of(name.begin(), name.begin() + kNameHexDigits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace

CoverSource cover_source(std::string_view url, std::string_view site_origin) {
  // Tested before https, so that the site's own https address counts as site.
  if (is_document_of_origin(url, site_origin)) return CoverSource::site;
  if (platform::starts_with_ignoring_case(url, kDataImage)) return CoverSource::inline_data;
  // A host must follow the scheme; "https:" with an empty authority is no
  // address to fetch.
  constexpr std::string_view kHttps = "https://";
  if (url.size() > kHttps.size() && platform::starts_with_ignoring_case(url, kHttps) &&
      url[kHttps.size()] != '/')
    return CoverSource::public_https;
  return CoverSource::refused;
}

std::expected<std::string, std::string> inline_cover_bytes(std::string_view url) {
  if (!platform::starts_with_ignoring_case(url, kDataImage))
    return std::unexpected("not an inline image");
  const std::size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::unexpected("the inline cover has no data");
  // The comma is kept because kBase64 ends with one.
  const std::string_view header = url.substr(0, comma + 1);
  if (header.size() < kBase64.size() ||
      !platform::starts_with_ignoring_case(header.substr(header.size() - kBase64.size()), kBase64))
    return std::unexpected("the inline cover is not base64");
  return decode_base64(url.substr(comma + 1));
}

std::string cover_key(std::string_view url) {
  constexpr std::array<char, 17> kHex{"0123456789abcdef"};
  std::uint64_t hash = address_hash(url);
  std::string key(kNameHexDigits, '0');
  // Filled from the last digit back, so leading zeros stay: a hash of 0x1f gives fourteen zeros
  // and "1f".
  for (std::size_t i = kNameHexDigits; i-- > 0; hash >>= 4) key[i] = kHex[hash & 0xF];
  return key;
}

std::string cover_file_name(std::string_view url, std::string_view extension) {
  return cover_key(url) + "." + std::string(extension);
}

std::vector<std::string> covers_to_sweep(std::vector<CachedCoverFile> files, std::size_t kept) {
  std::vector<std::string> swept;
  std::erase_if(files, [&swept](CachedCoverFile& file) {
    if (is_cover_file_name(file.name)) return false;
    swept.push_back(std::move(file.name));
    return true;
  });
  // Newest first; the same time orders by name, so the choice is the same
  // whatever order the folder lists them in.
  std::sort(files.begin(), files.end(), [](const CachedCoverFile& a, const CachedCoverFile& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
  });
  // With 14 covers and 12 kept, the two oldest go; with 12 or fewer the loop does not run.
  for (std::size_t i = kept; i < files.size(); ++i) swept.push_back(std::move(files[i].name));
  return swept;
}

}  // namespace nelv::integration
