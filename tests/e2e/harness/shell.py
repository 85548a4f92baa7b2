"""The shell under test: one started binary, its output, its windows."""

import os
import resource
import shutil
import signal
import subprocess

from harness import processes, waiting
from harness.xwindows import Windows


class Shell:
    def __init__(self, binary, env, workdir, windows: Windows, args=()):
        self.workdir = workdir
        self.stdout_path = workdir / "stdout"
        self.stderr_path = workdir / "stderr"
        self._windows = windows
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.proc = subprocess.Popen(
                [str(binary), *args], env=env, cwd=workdir, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                start_new_session=True, preexec_fn=_allow_core_dump,
            )

    @property
    def pid(self):
        return self.proc.pid

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def running(self):
        return self.proc.poll() is None

    def signal(self, signum=signal.SIGTERM):
        """Signals the shell's own process only, as a session logout does."""
        os.kill(self.proc.pid, signum)

    def wait_exit(self, timeout=waiting.START):
        try:
            return self.proc.wait(timeout * waiting.SCALE)
        except subprocess.TimeoutExpired:
            raise waiting.Timeout(f"the shell did not exit within {timeout * waiting.SCALE:.1f} s") from None

    def kill(self):
        processes.kill_tree(self.proc)

    def backtrace(self):
        """Every thread's stack, for a failed test's report: of the process
        as it hangs now, or from the core it left when a signal ended it.
        Empty when neither can be had (no gdb, no core)."""
        gdb = shutil.which("gdb")
        if not gdb:
            return ""
        if self.running():
            target = ["-p", str(self.pid)]
        else:
            core = _core_file_of(self.workdir, self.pid)
            if not core:
                return ""
            target = [self.proc.args[0], str(core)]
        try:
            result = subprocess.run([gdb, "-batch", "-nx", "-ex", "thread apply all bt 30", *target],
                                    capture_output=True, timeout=120 * waiting.SCALE)
        except subprocess.TimeoutExpired:
            return "gdb did not finish"
        return result.stdout.decode(errors="replace")

    # Windows ----------------------------------------------------------------

    def window(self, role):
        """The shell's window with this role (mapped or not), or None."""
        return self._windows.find(role, self.pid)

    def wait_visible(self, role, timeout=waiting.START):
        def visible():
            window = self.window(role)
            return window if window is not None and window.viewable() else None

        return waiting.wait_until(visible, timeout, f"the shell's {role!r} window to be visible")

    def focused(self, role):
        window = self.window(role)
        return window is not None and self._windows.active() == window.xid

    def describe_windows(self):
        """What the windows look like now, for failure messages."""
        seen = {}
        for role in ("splash", "main", "mini-player"):
            window = self.window(role)
            seen[role] = "none" if window is None else "visible" if window.viewable() else "hidden"
        active = self._windows.active()
        seen["focus"] = next((r for r in seen if (w := self.window(r)) is not None and w.xid == active), active)
        seen["running"] = self.running()
        return seen

    def wait_handoff(self, timeout=waiting.LOAD):
        """Waits until main is visible and focused and the splash is gone; returns main."""

        def handed_over():
            main = self.window("main")
            if main is None or not main.viewable() or not self.focused("main"):
                return None
            return main if self.window("splash") is None else None

        try:
            return waiting.wait_until(handed_over, timeout, "the handoff (main visible and focused, splash gone)")
        except waiting.Timeout as timeout_error:
            raise waiting.Timeout(f"{timeout_error}; windows now: {self.describe_windows()}") from None


def _allow_core_dump():
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


def _core_file_of(workdir, pid):
    """Where the kernel put the process's core: in its working directory for
    the default pattern, else in the directory the pattern names."""
    try:
        pattern = open("/proc/sys/kernel/core_pattern").read().strip()
    except OSError:
        return None
    if pattern.startswith("|"):
        return None  # handed to a collector such as systemd-coredump
    directory = os.path.dirname(pattern) if os.path.isabs(pattern) else workdir
    candidates = sorted((os.path.join(directory, name) for name in os.listdir(directory)
                         if name.startswith("core") and (str(pid) in name or directory == workdir)),
                        key=os.path.getmtime)
    return candidates[-1] if candidates else None
