// The program at the head of the NelvMusic AppImage. It runs AppRun from the
// squashfs image appended to it: mounted through FUSE, or extracted to a
// temporary directory where FUSE is missing, and answers the --appimage-*
// options users and tools expect of an AppImage.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "appimage.h"
#include "extract.h"
#include "mount.h"

// Only the first argument is compared with this; the same text further along the command line
// reaches the application untouched.
static const char kOptionPrefix[] = "--appimage-";

static void print_help(const struct appimage* self) {
  // The arguments after the text must keep the order of its placeholders: the name, then the six
  // statuses as their lines are listed.
  printf(
      "Usage: %s [--appimage-OPTION | ARGUMENTS...]\n"
      "\n"
      "Without an option below, runs the application with ARGUMENTS, its files mounted\n"
      "read-only through FUSE.\n"
      "\n"
      "  --appimage-help                    print this help\n"
      "  --appimage-offset                  print the byte offset of the file system image\n"
      "  --appimage-extract [PATTERN]       unpack the files (those whose path matches the\n"
      "                                     shell PATTERN) into ./squashfs-root\n"
      "  --appimage-extract-and-run [ARGS]  unpack to a temporary directory, run from it\n"
      "                                     with ARGS, and remove it afterwards\n"
      "\n"
      "APPIMAGE_EXTRACT_AND_RUN=1 in the environment works as --appimage-extract-and-run,\n"
      "for machines without FUSE.\n"
      "\n"
      "Exit status: the application's, or the runtime's own:\n"
      "  %3d  the file is damaged or incomplete, or a system call failed\n"
      "  %3d  an --appimage- option was used wrongly\n"
      "  %3d  FUSE: libfuse3.so.3 cannot be loaded (the fuse3 package is missing)\n"
      "  %3d  FUSE: /dev/fuse cannot be opened\n"
      "  %3d  FUSE: the mount failed (fusermount3 is missing or not allowed to mount)\n"
      "  %3d  AppRun cannot be started\n"
      "The FUSE ones go away with --appimage-extract-and-run.\n",
      self->name, kStatusFailed, kStatusUsage, kStatusNoFuseLibrary, kStatusNoFuseDevice,
      kStatusMountFailed, kStatusCannotRun);
}

// Expects argv[1] to begin with kOptionPrefix, which main has checked; otherwise the pointer below
// could start past the end of the string. Returns the process's exit status.
static int run_option(const struct appimage* self, int argc, char** argv) {
  const char* option = argv[1] + strlen(kOptionPrefix);
  if (strcmp(option, "help") == 0) {
    print_help(self);
    return EXIT_SUCCESS;
  }
  // Like help, answered before appimage_check_image is called, so it does not depend on that
  // check's result.
  if (strcmp(option, "offset") == 0) {
    // Nothing but the number and a newline, so a script can use the output as it is.
    printf("%lld\n", (long long)self->offset);
    return EXIT_SUCCESS;
  }
  if (strcmp(option, "extract") == 0) {
    // argc counts the program and the option too: 2 means no pattern, 3 means one. A fourth entry
    // is often a pattern the shell has expanded because it wasn't quoted.
    if (argc > 3) {
      appimage_error(self, "--appimage-extract takes one pattern at most");
      return kStatusUsage;
    }
    if (appimage_check_image(self) != 0) return kStatusFailed;
    return extract_image(self, "squashfs-root", argc == 3 ? argv[2] : NULL, true) == 0
               ? EXIT_SUCCESS
               : kStatusFailed;
  }
  if (strcmp(option, "extract-and-run") == 0) {
    if (appimage_check_image(self) != 0) return kStatusFailed;
    // Skips the program's name and the option, so the application sees only its own arguments; the
    // vector's closing null stays in place.
    return run_extracted(self, argv[0], argv + 2);
  }
  // Also reached by the bare prefix, which leaves an empty option name.
  appimage_error(self, "unknown option %s (--appimage-help lists the options)", argv[1]);
  return kStatusUsage;
}

int main(int argc, char** argv) {
  struct appimage self;
  if (appimage_open_self(&self) != 0) return kStatusFailed;
  // Options come before the environment variable below, so --appimage-help still prints the help
  // when APPIMAGE_EXTRACT_AND_RUN is set.
  if (argc > 1 && strncmp(argv[1], kOptionPrefix, strlen(kOptionPrefix)) == 0)
    return run_option(&self, argc, argv);
  if (appimage_check_image(&self) != 0) return kStatusFailed;
  const char* extract_and_run = getenv("APPIMAGE_EXTRACT_AND_RUN");
  // Only the exact value 1 counts; 0, true or an empty value leaves the image to be mounted.
  if (extract_and_run && strcmp(extract_and_run, "1") == 0)
    return run_extracted(&self, argv[0], argv + 1);
  // Returns only when the application could not be started, and the value becomes the exit status.
  return run_mounted(&self, argv[0], argv + 1);
}
