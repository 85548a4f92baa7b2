#include "update/package_download.hpp"

#include <limits>
#include <new>

#include "update/http_client.hpp"
#include "update/minisign.hpp"

namespace nelv::update {
namespace {

constexpr std::string_view kPackageAccept = "application/octet-stream";

// Room for the whole package at once, so that appending never moves it. A
// length the machine cannot hold is left to fail when the bytes come.
void reserve_for(std::vector<unsigned char>& buffer, std::optional<std::uint64_t> length) {
  if (!length || *length > std::numeric_limits<std::size_t>::max()) return;
  try {
    buffer.reserve(static_cast<std::size_t>(*length));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

}  // namespace

std::expected<std::vector<unsigned char>, UpdateError> download_and_verify(
    const UpdateOffer& offer, const ChunkNotification& on_chunk,
    const CompletionNotification& on_complete) {
  const HttpRequest request{offer.download_url, with_default_accept(offer.headers, kPackageAccept),
                            trust_store_from_environment()};
  // The key and the signature are read before the download so that the
  // bytes can be hashed as they come; a fault in them is reported only after
  // the download, where a check of the finished package would report it.
  auto verifier = MinisignVerifier::begin(offer.settings.pubkey, offer.signature);

  std::vector<unsigned char> package;
  bool reserved = false;
  auto head = http_get(request, [&](const HttpResponseHead& head, auto chunk) {
    if (head.status < 200 || head.status > 299) return false;
    if (!reserved) {
      reserve_for(package, head.content_length);
      reserved = true;
    }
    package.insert(package.end(), chunk.begin(), chunk.end());
    if (verifier) verifier->update(chunk);
    if (on_chunk) on_chunk(chunk.size(), head.content_length);
    return true;
  });
  if (!head) return std::unexpected(UpdateError{UpdateErrorKind::Transport, head.error().message});
  if (head->status < 200 || head->status > 299) {
    return std::unexpected(download_status_error(head->status));
  }
  if (on_complete) on_complete();

  if (!verifier) return std::unexpected(verifier.error());
  if (auto verified = verifier->finish(package); !verified) {
    return std::unexpected(verified.error());
  }
  return package;
}

}  // namespace nelv::update
