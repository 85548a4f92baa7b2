#pragma once
// The update component's error value: a kind the flow can act on and the
// display text that the update dialogs show.

#include <span>
#include <string>
#include <string_view>

namespace nelv::update {

enum class UpdateErrorKind {
  // Checking for a release.
  EndpointListEmpty,
  InsecureEndpoint,
  FileSystem,
  EndpointUrlInvalid,
  Transport,
  ManifestSyntax,
  NoReleaseFetched,
  PlatformsMissing,
  // Downloading, verifying and installing a package.
  DownloadStatus,
  SignatureBase64,
  SignatureText,
  SignatureCheck,
  WrongPackageFormat,
  TempDirUnavailable,
  SudoInstallFailed,
  TempDirOtherDevice,
  AppImageNotInArchive,
};

// What minisign verification reports inside a SignatureCheck error.
inline constexpr std::string_view kMinisignInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr std::string_view kMinisignUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr std::string_view kMinisignWrongKey =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view kMinisignVerificationFailed = "The signature verification failed";

struct UpdateError {
  UpdateErrorKind kind;
  // The part of the text that varies: a library's or the system's message,
  // the status line of a failed download, the platform keys or the backup
  // locations that were tried, or the value that did not decode. Empty for
  // kinds with a fixed text, but for the backup locations after it.
  std::string detail;

  // The text shown to the user.
  std::string text() const;

  friend bool operator==(const UpdateError&, const UpdateError&) = default;
};

UpdateError platforms_missing_error(std::span<const std::string> keys_tried);
UpdateError download_status_error(long status);

}  // namespace nelv::update
