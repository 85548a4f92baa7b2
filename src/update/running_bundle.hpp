#pragma once

#include "update/bundle_kind.hpp"

namespace nelv::update {

// The kind the packaging step stamped into this executable; Unknown for a
// build that was not packaged.
BundleKind running_bundle_kind();

}  // namespace nelv::update
