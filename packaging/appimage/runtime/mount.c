/*
 * Mounts the squashfs image through FUSE and starts the application from it. run_mounted loads
 * libfuse, probes the device, opens the image and mounts it, in that order, so that each obstacle
 * gets its own message and status. It then forks a guardian that answers the kernel's requests in
 * serve, while the original process becomes AppRun. The two share no memory after the fork: the
 * guardian works on its own copy of the session and learns of the program's end through a
 * descriptor.
 */
#include "mount.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <squashfuse/ll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fuse_library.h"
#include "guardian.h"
#include "launch.h"
#include "private_dir.h"

static const struct fuse_lowlevel_ops kOperations = {
    .lookup = sqfs_ll_op_lookup,
    .forget = sqfs_ll_op_forget,
    .getattr = sqfs_ll_op_getattr,
    .readlink = sqfs_ll_op_readlink,
    .open = sqfs_ll_op_open,
    .read = sqfs_ll_op_read,
    .release = sqfs_ll_op_release,
    .opendir = sqfs_ll_op_opendir,
    .readdir = sqfs_ll_op_readdir,
    .releasedir = sqfs_ll_op_releasedir,
    .statfs = stfs_ll_op_statfs,
    .getxattr = sqfs_ll_op_getxattr,
    .listxattr = sqfs_ll_op_listxattr,
    .create = sqfs_ll_op_create,
};

// What the guardian needs to serve and clean up. It lives on run_mounted's stack, which is enough
// because the forked guardian has its own copy of that stack.
struct mounted {
  struct fuse_session* session;
  char* mountpoint;
};

// One sentence, whatever the reason: what failed, and how to run it anyway.
static int say_no_fuse(const struct appimage* self, int status, const char* why) {
  appimage_error(self,
                 "cannot mount its files through FUSE: %s; install FUSE 3 (the fuse3 package) "
                 "or run it without FUSE: %s --appimage-extract-and-run [arguments] "
                 "(or set APPIMAGE_EXTRACT_AND_RUN=1).",
                 why, self->path);
  return status;
}

// Serves the file system until the program has ended or someone else has
// unmounted it, then unmounts it and removes the mount point.
static void serve(int ended_fd, void* data) {
  struct mounted* mounted = data;
  // Starts without memory: libfuse allocates it on the first receive and reuses it for later
  // requests, so it is freed once, after the loop.
  struct fuse_buf buffer = {0};
  struct pollfd watched[] = {{.fd = fuse_session_fd(mounted->session), .events = POLLIN},
                             {.fd = ended_fd, .events = POLLIN}};
  for (;;) {
    // Waits without a time limit; a signal is no reason to stop serving.
    if (poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Looked at before the requests, so that a process still using the files can't keep the mount
    // alive after the program has ended.
    if (watched[1].revents) break;
    if (watched[0].revents & POLLIN) {
      int got = fuse_session_receive_buf(mounted->session, &buffer);
      if (got == -EINTR || got == -EAGAIN) continue;
      if (got <= 0) break;  // unmounted
      fuse_session_process_buf(mounted->session, &buffer);
    } else if (watched[0].revents) {
      // An error or hang-up on the session without data to read, after which no more requests can
      // come.
      break;
    }
  }
  free(buffer.mem);
  // The order matters: rmdir fails on a directory that is still a mount point.
  fuse_session_unmount(mounted->session);
  fuse_session_destroy(mounted->session);
  rmdir(mounted->mountpoint);
}

static char* mount_options(const char* name) {
  // The name shows in the mount table; the option list must not be able to
  // take anything else from it.
  char safe[64] = {0};
  // Keeps at most 63 characters, so the zero that ends the string remains. A comma would start a
  // new mount option: "My App,rw" becomes "My_App_rw".
  for (size_t i = 0; i + 1 < sizeof safe && name[i]; ++i)
    safe[i] = isalnum((unsigned char)name[i]) || strchr(".-_", name[i]) ? name[i] : '_';
  char* options = NULL;
  return asprintf(&options, "ro,fsname=%s,subtype=appimage", safe) < 0 ? NULL : options;
}

int run_mounted(const struct appimage* self, const char* argv0, char** args) {
  char why[512];
  // Shorter than why by 64 bytes, which leaves room for the 28 characters of the sentence wrapped
  // around the cause.
  char cause[sizeof why - 64];
  if (fuse_library_open(cause, sizeof cause) != 0) {
    snprintf(why, sizeof why, "libfuse3 cannot be loaded (%s)", cause);
    return say_no_fuse(self, kStatusNoFuseLibrary, why);
  }
  // Opened only to learn whether it can be, which gives this case its own status; the session does
  // not use this descriptor.
  int device = open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (device < 0) {
    snprintf(why, sizeof why, "/dev/fuse cannot be opened (%s)", strerror(errno));
    return say_no_fuse(self, kStatusNoFuseDevice, why);
  }
  close(device);

  sqfs_ll* image = calloc(1, sizeof *image);
  if (!image || sqfs_init(&image->fs, self->fd, (size_t)self->offset) != SQFS_OK ||
      sqfs_ll_init(image) != SQFS_OK) {
    appimage_error(self, "cannot read its file system image: the file is damaged");
    return kStatusFailed;
  }

  char* options = mount_options(self->name);
  char* fuse_argv[] = {(char*)"appimage", (char*)"-o", options, NULL};
  // The macro marks the vector as not allocated, so fuse_opt_free_args below frees it only if
  // libfuse has replaced it with a copy of its own; options is freed separately.
  struct fuse_args fuse_args = FUSE_ARGS_INIT(3, fuse_argv);
  struct mounted mounted = {
      .session =
          options ? fuse_session_new(&fuse_args, &kOperations, sizeof kOperations, image) : NULL,
      .mountpoint = make_private_dir(".mount_", self->name),
  };
  fuse_opt_free_args(&fuse_args);
  free(options);
  if (!mounted.session || !mounted.mountpoint) {
    appimage_error(self, "cannot prepare the mount: %s", strerror(errno));
    return kStatusFailed;
  }
  if (fuse_session_mount(mounted.session, mounted.mountpoint) != 0) {
    rmdir(mounted.mountpoint);
    // libfuse has said what failed; for users other than root the mount is
    // fusermount3's to make.
    return say_no_fuse(self, kStatusMountFailed,
                       "the mount failed (is fusermount3 installed and allowed to mount here?)");
  }
  // The program must not hold the connection: only the guardian serves it.
  fcntl(fuse_session_fd(mounted.session), F_SETFD, FD_CLOEXEC);

  // From here on the guardian owns the mount and the directory. If AppRun then fails to start,
  // this process ends and the guardian cleans up as it would after a normal run.
  if (start_guardian(serve, &mounted) != 0) {
    appimage_error(self, "cannot start the process that serves its files: %s", strerror(errno));
    fuse_session_unmount(mounted.session);
    rmdir(mounted.mountpoint);
    return kStatusFailed;
  }
  return run_apprun(self, mounted.mountpoint, argv0, args);
}
