#pragma once

#include <stdbool.h>

#include "appimage.h"

// Writes the image's entries whose path matches pattern (fnmatch; all of
// them when pattern is NULL) under target, which is created when missing,
// with the directories that lead to them. Existing files of the same names
// are replaced; nothing outside target is followed into or written. Prints
// each path written when list is set. 0, or -1 having said why.
int extract_image(const struct appimage* self, const char* target, const char* pattern, bool list);

// Extracts the whole image to a new private directory, leaves a guardian to
// remove it when the program has ended, and runs AppRun from it. Returns
// only on failure, having said why, with the exit status to end with.
int run_extracted(const struct appimage* self, const char* argv0, char** args);
