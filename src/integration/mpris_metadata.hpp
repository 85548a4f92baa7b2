#pragma once
// The player's property values (MPRIS2) as D-Bus values.

#include <glib.h>

#include "integration/logic/mpris_state.hpp"

namespace nelv::integration {

// A floating GVariant of the value's D-Bus type: b, d, x, s, or for the track
// the Metadata a{sv} with mpris:trackid always, xesam:title, xesam:artist (a
// one-element list), xesam:album and mpris:artUrl when not empty, and
// mpris:length when known.
GVariant* mpris_variant(const MprisValue& value);

}  // namespace nelv::integration
