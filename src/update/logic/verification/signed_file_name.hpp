#pragma once
// The release a signature was made for. `minisign -S` writes the signed
// file's name into the trusted comment ("timestamp:...<TAB>file:NAME..."),
// and the release files carry their version in their names, so a valid
// signature of an older package cannot pass for the offered version.

#include <expected>
#include <optional>
#include <string_view>

#include "update/logic/update_error.hpp"

namespace nelv::update {

// The value of the trusted comment's "file:" field, when it has one.
std::optional<std::string_view> signed_file_name(std::string_view trusted_comment);

// Whether `file_name` holds `version` as a whole: not as a part of a longer
// number (1.5.1 in 1.5.10 or 11.5.1) and not followed by more of a version
// (".2"). A suffix after "-" or "_" (an architecture, a package release) is
// allowed.
bool file_name_carries_version(std::string_view file_name, std::string_view version);

// A SignatureCheck error when the trusted comment names a file that does not
// carry `version`; a comment without a "file:" field passes.
std::expected<void, UpdateError> check_signed_release(std::string_view trusted_comment,
                                                      std::string_view version);

}  // namespace nelv::update
