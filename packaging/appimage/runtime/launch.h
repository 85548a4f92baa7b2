#pragma once

#include "appimage.h"

// Replaces this process with appdir/AppRun started with args, APPIMAGE,
// APPDIR, ARGV0 and OWD set as AppImages set them. Returns only when that
// fails, having said why, with the exit status to end with.
int run_apprun(const struct appimage* self, const char* appdir, const char* argv0, char** args);
