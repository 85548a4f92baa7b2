/*
 * Hands the process over to AppRun: it sets the environment, builds a new argument vector and
 * calls execv, so what follows that call runs only when it has failed.
 */
#include "launch.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int run_apprun(const struct appimage* self, const char* appdir, const char* argv0, char** args) {
  char* apprun = NULL;
  if (asprintf(&apprun, "%s/AppRun", appdir) < 0) return kStatusCannotRun;
  /* When getcwd fails, OWD is left as inherited and the launch goes on. */
  char* cwd = getcwd(NULL, 0);
  if (setenv("APPIMAGE", self->path, 1) != 0 || setenv("APPDIR", appdir, 1) != 0 ||
      setenv("ARGV0", argv0, 1) != 0 || (cwd && setenv("OWD", cwd, 1) != 0)) {
    appimage_error(self, "cannot set the environment: %s", strerror(errno));
    return kStatusCannotRun;
  }
  free(cwd);

  size_t count = 0;
  while (args[count]) ++count;
  /* Two slots more than args: AppRun's path in front and the closing null, which calloc has
     already written. Three arguments give five slots. */
  char** argv = calloc(count + 2, sizeof *argv);
  if (!argv) return kStatusCannotRun;
  argv[0] = apprun;
  memcpy(argv + 1, args, count * sizeof *args);
  execv(apprun, argv);
  appimage_error(self, "cannot run %s: %s", apprun, strerror(errno));
  return kStatusCannotRun;
}
