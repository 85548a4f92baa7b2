#pragma once
// The program's update routine: check, ask, download, verify, install,
// restart. Everything the user sees of it is four message dialogs.

#include "platform/application.hpp"
#include "update/update_service.hpp"

namespace nelv::update {

// Starts one run on a worker thread and returns at once; the caller learns
// nothing of its outcome. A run that was not started by the user shows
// nothing unless a newer release exists. While a run is under way another
// call does nothing. `updater` has started.
void start_update_run(platform::App& app, const UpdateService& updater, bool user_initiated);

}  // namespace nelv::update
