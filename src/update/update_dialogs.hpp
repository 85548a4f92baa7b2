#pragma once
// The update flow's message dialogs, with their fixed texts.

#include <string_view>

#include "platform/message_dialog.hpp"
#include "update/logic/update_error.hpp"

namespace nelv::update {

platform::MessageDialog check_failed_dialog(const UpdateError& error);
platform::MessageDialog up_to_date_dialog();
// `version` in its normalised form, without a leading "v".
platform::MessageDialog update_offer_dialog(std::string_view version);
platform::MessageDialog install_failed_dialog(const UpdateError& error);
// The update is installed but its program could not be started: this one
// goes on running.
platform::MessageDialog restart_failed_dialog(std::string_view reason);

}  // namespace nelv::update
