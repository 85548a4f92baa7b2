/*
 * Turns one update check into an offer, no offer or an error. create() refuses a context that has
 * no endpoints or no executable path, and takes the trust store from the environment. check() then
 * sends a request for each URL fetch_manifest() passes to its callback, and choose_release() picks
 * the entry for the running version and bundle kind. request_endpoint() sorts each HTTP result: a
 * response carries a callable that yields its body or the body's error, while a failure in setup
 * or request becomes a RequestFailure.
 */
#include "update/update_check.hpp"

#include <memory>
#include <string>
#include <system_error>

#include "platform/logic/executable_path.hpp"
#include "platform/logic/http_client.hpp"
#include "update/logic/channel/body_limit.hpp"
#include "update/logic/channel/endpoints.hpp"
#include "update/logic/channel/release_choice.hpp"

namespace nelv::update {
namespace {

constexpr std::string_view kManifestAccept = "application/json";

// 204 says there is no update and carries no body; other statuses outside
// 2xx are skipped without looking at what they say.
bool wants_manifest_body(long status) { return status >= 200 && status <= 299 && status != 204; }

std::expected<EndpointResponse, RequestFailure> request_endpoint(
    const platform::HttpRequest& request) {
  // Shared with the callable returned below, which reads the text after this function has ended.
  auto body = std::make_shared<std::string>();
  std::optional<std::string> too_large;
  auto head =
      platform::http_get(request, [&](const platform::HttpResponseHead& response, auto chunk) {
        if (!wants_manifest_body(response.status)) return false;
        // Measured before the chunk is appended, so the body cannot grow past the limit: with 900
        // bytes held and a chunk of 200, 1100 is checked. The message is kept outside the
        // callback, which can itself answer only true or false.
        too_large = body_limit_exceeded(kManifestBodyLimit, response.content_length,
                                        std::uint64_t{body->size()} + chunk.size());
        if (too_large) return false;
        body->append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      });
  if (head && too_large) {
    // Like a body that failed to arrive: the loop decides by the status.
    return EndpointResponse{
        head->status,
        [error = UpdateError{UpdateErrorKind::Transport, *too_large}]()
            -> std::expected<std::string, UpdateError> { return std::unexpected(error); }};
  }
  if (head) {
    // Moves the text out instead of copying it, so the callable is good for one call.
    return EndpointResponse{head->status, [body] { return std::move(*body); }};
  }
  const platform::HttpFailure& failure = head.error();
  UpdateError error{UpdateErrorKind::Transport, failure.message};
  switch (failure.stage) {
    // Neither of the first two stages leaves a status to judge by; the flag tells them apart, true
    // for setup.
    case platform::HttpFailure::Stage::setup:
      return std::unexpected(RequestFailure{std::move(error), true});
    case platform::HttpFailure::Stage::request:
      return std::unexpected(RequestFailure{std::move(error), false});
    // Handled as a response below, with status 0 when the failure carries no head.
    case platform::HttpFailure::Stage::body:
      break;
  }
  // The response came; the loop decides by its status whether the body that
  // failed to arrive mattered.
  return EndpointResponse{
      failure.head ? failure.head->status : 0,
      [error]() -> std::expected<std::string, UpdateError> { return std::unexpected(error); }};
}

}  // namespace

std::expected<std::filesystem::path, UpdateError> find_executable_path(const char* appimage) {
  auto path = platform::program_file(appimage);
  if (!path)
    return std::unexpected(UpdateError{UpdateErrorKind::FileSystem, path.error().message()});
  return *path;
}

UpdateCheck::UpdateCheck(const UpdateContext& context, std::filesystem::path executable_path,
                         platform::TlsTrustStore trust_store)
    : settings_(context.settings),
      running_version_(context.running_version),
      executable_path_(std::move(executable_path)),
      bundle_kind_(context.bundle_kind),
      trust_store_(std::move(trust_store)) {}

std::expected<UpdateCheck, UpdateError> UpdateCheck::create(const UpdateContext& context) {
  if (context.settings.endpoints.empty()) {
    return std::unexpected(UpdateError{UpdateErrorKind::EndpointListEmpty, {}});
  }
  // Comes after the endpoint test, so a context lacking both reports EndpointListEmpty.
  if (!context.executable_path) return std::unexpected(context.executable_path.error());
  return UpdateCheck(context, *context.executable_path, platform::trust_store_from_environment());
}

std::expected<std::optional<UpdateOffer>, UpdateError> UpdateCheck::check() const {
  // Kept apart from headers_, which goes into the offer as configured, without the Accept meant
  // for the manifest.
  const platform::HttpHeaders headers = platform::with_default_accept(headers_, kManifestAccept);
  auto manifest =
      fetch_manifest(settings_.endpoints, substitution_values(running_version_, bundle_kind_),
                     [&](const std::string& url) {
                       return request_endpoint({.url = url,
                                                .headers = headers,
                                                .trust_store = trust_store_,
                                                .user_agent = update_user_agent()});
                     });
  if (!manifest) return std::unexpected(manifest.error());
  // Two layers: the expected holds an error, the optional inside it is empty when there is nothing
  // to offer. The chosen entry below is unwrapped the same way.
  if (!*manifest) return std::nullopt;

  auto entry = choose_release(**manifest, running_version_, bundle_kind_);
  if (!entry) return std::unexpected(entry.error());
  if (!*entry) return std::nullopt;

  // Initialisers run in the order written, and the document is moved out only after the manifest's
  // other fields have been read.
  return UpdateOffer{
      .version = core::to_string((*manifest)->version),
      .current_version = to_string(running_version_),
      .notes = (*manifest)->notes,
      .pub_date = (*manifest)->pub_date,
      .target = std::string(kTargetWord),
      .download_url = (*entry)->url,
      .signature = (*entry)->signature,
      .raw_json = std::move((*manifest)->document),
      .settings = settings_,
      .headers = headers_,
      .executable_path = executable_path_,
      .bundle_kind = bundle_kind_,
  };
}

}  // namespace nelv::update
