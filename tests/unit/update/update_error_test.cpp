#include "update/logic/update_error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace nelv::update {
namespace {

TEST(UpdateError, DisplayTexts) {
  // Plain character data: GCC 12 at -O3 takes a table of aggregates holding
  // std::string members for partly uninitialised, where nothing is.
  struct Case {
    UpdateErrorKind kind;
    std::string_view detail;
    std::string_view text;
  };
  constexpr Case kCases[] = {
      {UpdateErrorKind::EndpointListEmpty, "", "Updater does not have any endpoints set."},
      {UpdateErrorKind::InsecureEndpoint, "",
       "The configured updater endpoint must use a secure protocol like `https`."},
      {UpdateErrorKind::NoReleaseFetched, "",
       "Could not fetch a valid release JSON from the remote"},
      {UpdateErrorKind::WrongPackageFormat, "", "invalid updater binary format"},
      {UpdateErrorKind::TempDirUnavailable, "", "failed to create temporary directory"},
      {UpdateErrorKind::SudoInstallFailed, "", "Failed to install package"},
      {UpdateErrorKind::TempDirOtherDevice, "",
       "temp directory is not on the same mount point as the AppImage"},
      {UpdateErrorKind::AppImageNotInArchive, "",
       "binary for the current target not found in the archive"},
      // Kinds whose text is a library's or the system's own message.
      {UpdateErrorKind::FileSystem, "No such file or directory", "No such file or directory"},
      {UpdateErrorKind::Transport, "Couldn't connect to server", "Couldn't connect to server"},
      {UpdateErrorKind::EndpointUrlInvalid, "Bad scheme", "Bad scheme"},
      {UpdateErrorKind::ManifestSyntax, "missing field `version`", "missing field `version`"},
      {UpdateErrorKind::SignatureBase64, "invalid Base64 padding at offset 3",
       "invalid Base64 padding at offset 3"},
      {UpdateErrorKind::SignatureCheck, kMinisignWrongKey,
       "The signature was created with a different key than the one provided"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ((UpdateError{c.kind, std::string(c.detail)}.text()), c.text);
  }
}

TEST(UpdateError, DisplayTextsOfMadeErrors) {
  EXPECT_EQ(download_status_error(404).text(),
            "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ(download_status_error(503).text(),
            "`Download request failed with status: 503 Service Unavailable`");
  EXPECT_EQ(download_status_error(599).text(), "`Download request failed with status: 599`");
  EXPECT_EQ(
      platforms_missing_error(std::vector<std::string>{"linux-x86_64-appimage", "linux-x86_64"})
          .text(),
      "None of the fallback platforms `[\"linux-x86_64-appimage\", \"linux-x86_64\"]` "
      "were found in the response `platforms` object");
  EXPECT_EQ(platforms_missing_error(std::vector<std::string>{"linux-x86_64"}).text(),
            "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response "
            "`platforms` object");
}

TEST(UpdateError, SignatureTextQuotesTheValueAndNamesTheExpectedForm) {
  const std::string text = UpdateError{UpdateErrorKind::SignatureText, "/w=="}.text();
  // The search string includes the double quotes, so a message that shows the bare value /w==
  // fails. The whole text is streamed to make such a failure readable.
  EXPECT_NE(text.find("\"/w==\""), std::string::npos) << text;
  EXPECT_NE(text.find("valid Base64 string"), std::string::npos) << text;
  EXPECT_NE(text.find("`.sig` file"), std::string::npos) << text;
}

}  // namespace
}  // namespace nelv::update
