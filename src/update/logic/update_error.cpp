#include "update/logic/update_error.hpp"

#include "platform/logic/http_client.hpp"

namespace nelv::update {

std::string UpdateError::text() const {
  switch (kind) {
    case UpdateErrorKind::EndpointListEmpty:
      return "Updater does not have any endpoints set.";
    case UpdateErrorKind::InsecureEndpoint:
      return "The configured updater endpoint must use a secure protocol like `https`.";
    case UpdateErrorKind::NoReleaseFetched:
      return "Could not fetch a valid release JSON from the remote";
    case UpdateErrorKind::PlatformsMissing:
      return "None of the fallback platforms `" + detail +
             "` were found in the response `platforms` object";
    case UpdateErrorKind::DownloadStatus:
      return "`Download request failed with status: " + detail + '`';
    case UpdateErrorKind::SignatureText:
      return "The value \"" + detail +
             "\" does not decode to UTF-8 text. It must be a valid Base64 string: the contents of "
             "the `.sig` file that the packaging tool writes, given as a string.";
    case UpdateErrorKind::WrongPackageFormat:
      return "invalid updater binary format";
    case UpdateErrorKind::TempDirUnavailable:
      return "failed to create temporary directory";
    case UpdateErrorKind::SudoInstallFailed:
      return "Failed to install package";
    case UpdateErrorKind::TempDirOtherDevice:
      return "temp directory is not on the same mount point as the AppImage" +
             (detail.empty() ? "" : ": " + detail);
    case UpdateErrorKind::AppImageNotInArchive:
      return "binary for the current target not found in the archive";
    case UpdateErrorKind::FileSystem:
    case UpdateErrorKind::EndpointUrlInvalid:
    case UpdateErrorKind::Transport:
    case UpdateErrorKind::ManifestSyntax:
    case UpdateErrorKind::SignatureBase64:
    case UpdateErrorKind::SignatureCheck:
      break;
  }
  return detail;
}

UpdateError platforms_missing_error(std::span<const std::string> keys_tried) {
  std::string list = "[";
  for (const auto& key : keys_tried) {
    if (list.size() > 1) list += ", ";
    list += '"' + key + '"';
  }
  list += ']';
  return {UpdateErrorKind::PlatformsMissing, std::move(list)};
}

UpdateError download_status_error(long status) {
  const std::string_view reason = platform::http_reason_phrase(status);
  return {
      UpdateErrorKind::DownloadStatus,
      reason.empty() ? std::to_string(status) : std::to_string(status) + ' ' + std::string(reason)};
}

}  // namespace nelv::update
