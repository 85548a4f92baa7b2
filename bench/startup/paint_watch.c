/* Watches one top-level window from its map until it shows a painted page.
 *
 *   paint_watch ROLE [SECONDS]
 *
 * Waits for a window whose WM_WINDOW_ROLE is ROLE to become viewable, then
 * reads what it shows, frame after frame, until it shows content over its
 * background from top to bottom over 40 % of its height (a painted page, not
 * a window of one colour). A frame is four columns of the window, an eighth of
 * its width apart from the edges and each other: reading a whole large window
 * takes the X server ~100 ms, which was the figure's resolution; the columns
 * take a tenth of that. Prints one line with CLOCK_MONOTONIC seconds, on
 * the benchmark driver's time.monotonic() axis:
 *   mapped <t> painted <t> frames <read> unpainted <of them not painted>
 * or "not-mapped" / "not-painted" when SECONDS (60) pass first.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static Window find(Display* display, Window window, Atom role_atom, const char* role) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* value = NULL;
  if (XGetWindowProperty(display, window, role_atom, 0, 64, False, AnyPropertyType, &type, &format,
                         &count, &after, &value) == Success &&
      value) {
    const int same = strcmp((const char*)value, role) == 0;
    XFree(value);
    if (same) return window;
  }
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < n && !found; ++i)
    found = find(display, children[i], role_atom, role);
  if (children) XFree(children);
  return found;
}

/* Waits until an event is queued or `until` passes; 0 when the time ran out. */
static int wait_for_event(Display* display, double until) {
  while (!XPending(display)) {
    const double left = until - now();
    if (left <= 0) return 0;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(ConnectionNumber(display), &readable);
    struct timeval timeout = {(time_t)left, (suseconds_t)((left - (double)(time_t)left) * 1e6)};
    select(ConnectionNumber(display) + 1, &readable, NULL, NULL, &timeout);
  }
  return 1;
}

static int ignore_errors(Display* display, XErrorEvent* event) {
  (void)display, (void)event;
  return 0;
}

static int differs(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = (int)((a >> shift) & 255) - (int)((b >> shift) & 255);
    if (abs(d) > 24) return 1;
  }
  return 0;
}

enum { kColumns = 4, kColumnWidth = 32 };

/* Reads one frame; -1 when the window is gone, else whether it shows a painted page. */
static int painted(Display* display, Window window, int width, int height) {
  XImage* corner = XGetImage(display, window, 2, 2, 1, 1, AllPlanes, ZPixmap);
  if (!corner) return -1;
  const unsigned long background = XGetPixel(corner, 0, 0);
  XDestroyImage(corner);
  int top = -1, bottom = -1;
  for (int column = 0; column < kColumns; ++column) {
    const int left = width * (2 * column + 1) / (2 * kColumns);
    const int span = left + kColumnWidth <= width ? kColumnWidth : width - left;
    if (span <= 0) continue;
    XImage* image =
        XGetImage(display, window, left, 0, (unsigned)span, (unsigned)height, AllPlanes, ZPixmap);
    if (!image) return -1;
    for (int y = 0; y < height; y += 4)
      for (int x = 0; x < span; x += 4)
        if (differs(XGetPixel(image, x, y), background)) {
          if (top < 0 || y < top) top = y;
          if (y > bottom) bottom = y;
          break;
        }
    XDestroyImage(image);
  }
  return top >= 0 && bottom - top >= height * 2 / 5;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s ROLE [SECONDS]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  XSetErrorHandler(ignore_errors);
  const Atom role_atom = XInternAtom(display, "WM_WINDOW_ROLE", False);
  const double deadline = now() + (argc > 2 ? atof(argv[2]) : 60);
  // Walking the whole window tree takes the X server a request per window:
  // done again only when a window was mapped or reparented, not on a timer,
  // which took a share of the cores from the program being measured.
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  Window window = 0;
  for (;;) {
    window = find(display, DefaultRootWindow(display), role_atom, argv[1]);
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
      break;
    // Found but not yet shown: its own map reaches its window manager's
    // frame, not the root, so it is watched directly.
    if (window) XSelectInput(display, window, StructureNotifyMask);
    int seen = 0;
    while (!seen) {
      if (!wait_for_event(display, deadline)) {
        puts("not-mapped");
        return 1;
      }
      XEvent event;
      XNextEvent(display, &event);
      seen = event.type == MapNotify || event.type == ReparentNotify;
    }
  }
  const double mapped = now();
  int frames = 0, unpainted = 0;
  while (now() < deadline) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) break;
    const int done = painted(display, window, attributes.width, attributes.height);
    if (done < 0) break;
    ++frames;
    if (done) {
      printf("mapped %.6f painted %.6f frames %d unpainted %d\n", mapped, now(), frames, unpainted);
      return 0;
    }
    ++unpainted;
    // Reading back to back would take a core from the program it measures
    // while that program starts: a few milliseconds between reads.
    const struct timespec between = {0, 4000000};
    nanosleep(&between, NULL);
  }
  printf("not-painted mapped %.6f frames %d\n", mapped, frames);
  return 1;
}
