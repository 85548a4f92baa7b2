#pragma once

#include "appimage.h"

// Mounts the image read-only through FUSE on a new private directory,
// leaves a guardian serving it until the program has ended (it then
// unmounts it and removes the directory) and runs AppRun from it. Returns
// only on failure, having said why, with the exit status to end with: one of
// the kStatusNoFuse..., kStatusMountFailed when FUSE cannot be used here.
int run_mounted(const struct appimage* self, const char* argv0, char** args);
