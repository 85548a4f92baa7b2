#include "update/logic/verification/package_download.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <new>

#include "platform/logic/http_client.hpp"
#include "update/logic/channel/body_limit.hpp"
#include "update/logic/channel/endpoints.hpp"
#include "update/logic/verification/hash_pipeline.hpp"
#include "update/logic/verification/minisign.hpp"
#include "update/logic/verification/signed_file_name.hpp"

namespace nelv::update {
namespace {

constexpr std::string_view kPackageAccept = "application/octet-stream";

// A package of some hundred MiB in 4 KiB pages costs tens of thousands of
// page faults while it is written, each of them dear on a virtual machine;
// in 2 MiB pages it costs a few hundred. Only a hint: the kernel may have
// huge pages switched off.
void prefer_huge_pages(std::vector<unsigned char>& buffer) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
  const auto begin = (address + page - 1) / page * page;
  const auto end = (address + buffer.capacity()) / page * page;
  if (end > begin) ::madvise(buffer.data() + (begin - address), end - begin, MADV_HUGEPAGE);
}

// Room for the whole package at once, so that appending never moves it. Only
// address space: pages become resident as the bytes arrive (and a bounded
// stretch ahead of them), so a length announced but never sent costs nothing.
// The length is within the package limit; one the machine cannot hold is
// left to fail when the bytes come.
bool reserve_for(std::vector<unsigned char>& buffer, std::optional<std::uint64_t> length) {
  if (!length || *length == 0 || *length > std::numeric_limits<std::size_t>::max()) return false;
  try {
    buffer.reserve(static_cast<std::size_t>(*length));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  prefer_huge_pages(buffer);
  return true;
}

}  // namespace

std::expected<std::vector<unsigned char>, UpdateError> download_and_verify(
    const UpdateOffer& offer, const ChunkNotification& on_chunk,
    const CompletionNotification& on_complete) {
  const platform::HttpRequest request{
      .url = offer.download_url,
      .headers = platform::with_default_accept(offer.headers, kPackageAccept),
      .trust_store = platform::trust_store_from_environment(),
      .user_agent = update_user_agent()};
  // The key and the signature are read before the download so that the
  // bytes can be hashed as they come; a fault in them is reported only after
  // the download, where a check of the finished package would report it.
  auto verifier = MinisignVerifier::begin(offer.settings.pubkey, offer.signature);

  std::vector<unsigned char> package;
  // Declared after what it works on, so that it has stopped before they go.
  std::optional<HashPipeline> pipeline;
  bool started = false;
  std::optional<std::string> too_large;
  auto head =
      platform::http_get(request, [&](const platform::HttpResponseHead& response, auto chunk) {
        if (response.status < 200 || response.status > 299) return false;
        too_large = body_limit_exceeded(kPackageBodyLimit, response.content_length,
                                        std::uint64_t{package.size()} + chunk.size());
        if (too_large) return false;
        if (!started) {
          started = true;
          if (reserve_for(package, response.content_length)) {
            pipeline.emplace(verifier ? &*verifier : nullptr,
                             std::span(package.data(), package.capacity()));
          }
        }
        if (pipeline && package.size() + chunk.size() > package.capacity()) {
          // More than announced: the buffer is about to move, so the rest is
          // hashed here, after what the pipeline has hashed.
          pipeline.reset();
        }
        package.insert(package.end(), chunk.begin(), chunk.end());
        if (pipeline) {
          pipeline->published(package.size());
        } else if (verifier) {
          verifier->update(chunk);
        }
        if (on_chunk) on_chunk(chunk.size(), response.content_length);
        return true;
      });
  pipeline.reset();
  if (too_large) return std::unexpected(UpdateError{UpdateErrorKind::Transport, *too_large});
  if (!head) return std::unexpected(UpdateError{UpdateErrorKind::Transport, head.error().message});
  if (head->status < 200 || head->status > 299) {
    return std::unexpected(download_status_error(head->status));
  }
  if (on_complete) on_complete();

  if (!verifier) return std::unexpected(verifier.error());
  if (auto verified = verifier->finish(package); !verified) {
    return std::unexpected(verified.error());
  }
  if (auto release = check_signed_release(verifier->trusted_comment(), offer.version); !release) {
    return std::unexpected(release.error());
  }
  return package;
}

}  // namespace nelv::update
