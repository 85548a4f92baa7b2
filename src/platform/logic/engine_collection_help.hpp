#pragma once
// Which engines the shell helps to collect a playing page's garbage, and the
// switches that turn each kind of help off (benchmarks compare with and
// without them).
//
// WebKitGTK before 2.52 has no GLib run-loop observer, which WebCore's
// opportunistic task scheduler needs to run the collector between frames
// (WebKit bug 300022, pull request 51678): a page drawing every frame keeps
// what its scripts leave behind. 2.52 has the observer; the help ends there,
// and with it these checks once the oldest engine the shell supports is 2.52.

namespace nelv::platform {

bool engine_lacks_run_loop_observer(unsigned major, unsigned minor);

// An environment switch's value: unset or empty is on; "0", "off", "no" and
// "false" are off; anything else is on.
bool switched_on(const char* value);

}  // namespace nelv::platform
