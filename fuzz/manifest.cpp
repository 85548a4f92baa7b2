// Release manifests: any body gives a manifest, a Transport error (not JSON)
// or a ManifestSyntax error, each with a text to show.

#include "update/logic/channel/manifest.hpp"

#include "check.hpp"

using namespace nelv;
using namespace nelv::update;

// A refused body ends the run after its error is checked; an accepted one has its version and its
// entries checked in turn.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto manifest = read_manifest(fuzz::as_text(data, size));
  if (!manifest) {
    const UpdateError& error = manifest.error();
    fuzz::check(
        error.kind == UpdateErrorKind::Transport || error.kind == UpdateErrorKind::ManifestSyntax,
        "a manifest error is Transport or ManifestSyntax");
    fuzz::check(!error.detail.empty() && !error.text().empty(), "a manifest error has a text");
    return 0;
  }
  // Writing the version out and parsing it again must give an equal value, so what was read has a
  // valid written form.
  const auto reparsed = core::parse_semver(to_string(manifest->version));
  fuzz::check(reparsed && *reparsed == manifest->version, "the offered version is a valid version");
  // entries holds one PlatformEntry or the keyed PlatformEntries; a third alternative would make
  // std::get throw and end the run.
  if (const auto* entry = std::get_if<PlatformEntry>(&manifest->entries)) {
    fuzz::check(!entry->url.empty(), "a single entry has a URL");
  } else {
    for (const auto& [key, platform] : std::get<PlatformEntries>(manifest->entries))
      fuzz::check(!platform.url.empty(), "every platform entry has a URL");
  }
  return 0;
}
