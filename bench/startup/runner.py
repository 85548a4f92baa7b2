"""One measured run of one program: start it, follow it to ready, let it settle,
read its memory and idle activity, end it."""

import os
import select
import signal
import subprocess
import tempfile
import time
from pathlib import Path

from startup import proc_tree
from startup.site_client import epoch_offset

READY_TIMEOUT = 60.0
EXIT_TIMEOUT = 10.0


def _busy_seconds():
    """CPU time the whole machine has spent busy, all cores together."""
    with open("/proc/stat") as f:
        values = [int(v) for v in f.readline().split()[1:8]]
    return (sum(values) - values[3] - values[4]) / proc_tree.CLOCK_TICKS


def _by_process_name(earlier, later, pids):
    """Process name -> thread name -> switches between two snapshots, summed over
    processes of one name (Chromium's renderers, for one)."""
    result = {}
    for pid in pids:
        threads = result.setdefault(proc_tree.comm(pid), {})
        for thread, count in later.busy_threads(earlier, pid).items():
            threads[thread] = threads.get(thread, 0) + count
    return result


class Run:
    def __init__(self, program, paths, session, watch, site, url, workdir):
        self.program = program
        self.paths = paths
        self.session = session
        self.watch = watch
        self.site = site
        self.url = url
        self.workdir = workdir
        self.proc = None
        self.paint_watch = None
        self.splash_watch = None
        self.tracker = None
        self.profile = None
        self.offset = None
        self._pending = b""

    def measure(self, settle, idle):
        self.site.fresh(["/", "/desktop/mini-player"])
        self.watch.drain()  # windows of earlier runs are no concern of this one
        home = tempfile.mkdtemp(prefix=f"{self.program.name}-", dir=self.workdir)
        self.profile = f"{home}/chromium-profile"
        env = self.session.program_env(Path(home), self.program.env)
        argv = self.program.argv(self.paths, self.url, self.profile)
        log = open(f"{home}/output.log", "wb")
        self.offset = epoch_offset()
        load_before = os.getloadavg()[0]
        busy_before = _busy_seconds()
        # Started first, so that it is looking when the window maps.
        self.paint_watch = self._watch_painting(self.program.painted_role, env)
        self.splash_watch = self._watch_painting(self.program.splash_role, env)
        t0 = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, cwd=home, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE if self.program.prints_lines else log,
                                     stderr=log, start_new_session=True)
        self.tracker = self.program.tracker(t0)
        try:
            return self._measure(t0, settle, idle, load_before, busy_before)
        finally:
            self._end()
            log.close()

    def _measure(self, t0, settle, idle, load_before, busy_before):
        self._follow_until(lambda: self.tracker.ready is not None and self.tracker.first_map is not None,
                           t0 + READY_TIMEOUT, "ready")
        pids = self._tree()
        cpu_at_ready = sum(proc_tree.cpu_seconds(pid) for pid in pids)
        starts = {pid: proc_tree.started_at(pid) for pid in pids - {self.proc.pid}}
        spawned = sorted((at - t0, proc_tree.comm(pid)) for pid, at in starts.items() if at is not None)
        busy_during_start = _busy_seconds() - busy_before
        start_wall = time.monotonic() - t0
        ready = self.tracker.ready
        painted = self._painted(self.paint_watch)
        splash_painted = self._painted(self.splash_watch)

        self._follow_until(lambda: False, ready + settle)
        pids = self._tree()
        memory = {pid: proc_tree.memory_kib(pid) for pid in pids}
        pss = {pid: kib for pid, (kib, _) in memory.items()}
        kinds = {}
        for pid, kib in pss.items():
            name = proc_tree.comm(pid)
            count, total = kinds.get(name, (0, 0))
            kinds[name] = (count + 1, total + kib)
        # PSS splits a shared page among every process that maps it, on the whole
        # machine: WebKit programs that others run at the same time lower ours.
        outsiders = sum(1 for pid in proc_tree.parents() if pid not in pids
                        and proc_tree.comm(pid).startswith("WebKit"))

        idle_start_at = time.monotonic()
        idle_start = proc_tree.Snapshot.take(pids)
        self._follow_until(lambda: False, idle_start_at + idle)
        idle_end = proc_tree.Snapshot.take(self._tree())
        idle_span = time.monotonic() - idle_start_at
        # Reading every page of the tree takes seconds: after the idle window, not in it.
        unique = proc_tree.unique_mib(self._tree())
        self.tracker.on_loads(self.site.loads(self.offset))

        notes = self.tracker.notes
        return {
            "program": self.program.name,
            "start_s": self.tracker.first_map - t0,
            "ready_s": ready - t0,
            "handoff_s": notes.get("handoff"),
            "pss_mib": sum(pss.values()) / 1024,
            "uss_mib": sum(uss for _, uss in memory.values()) / 1024,
            "unique_mib": unique,
            "webkit_processes_outside": outsiders,
            "pss_by_process": {name: [count, kib / 1024] for name, (count, kib) in kinds.items()},
            "processes": len(pids),
            "spawned_s": spawned,  # [seconds after exec, process name] of the tree at ready
            "cpu_at_ready_s": cpu_at_ready,
            "idle_span_s": idle_span,
            "idle_own_cs": idle_end.switches_since(idle_start, {self.proc.pid}) / idle_span,
            "idle_tree_cs": idle_end.switches_since(idle_start) / idle_span,
            # Which of its threads woke during the idle window, and how often.
            "idle_own_threads": idle_end.busy_threads(idle_start, self.proc.pid),
            # The same for every other process of the tree, by process name.
            "idle_other_threads": _by_process_name(idle_start, idle_end, pids - {self.proc.pid}),
            "idle_own_main_thread_cs": (idle_end.threads.get((self.proc.pid, self.proc.pid), 0)
                                        - idle_start.threads.get((self.proc.pid, self.proc.pid), 0)) / idle_span,
            # CPU the rest of the machine used while this program started, in cores:
            # a disturbed run shows here.
            "others_cores_during_start": max(0.0, busy_during_start - cpu_at_ready) / start_wall,
            "loadavg_before": load_before,
            "page_load_event_s": notes["main_load_event"] - t0 if "main_load_event" in notes else None,
            "page_navigation_start_s": (notes["main_navigation_start"] - t0
                                        if "main_navigation_start" in notes else None),
            "page_first_script_s": (notes["main_first_script"] - t0
                                    if "main_first_script" in notes else None),
            "mini_load_event_s": notes["mini_load_event"] - t0 if "mini_load_event" in notes else None,
            "self_mapped_s": notes["self_mapped"] - t0 if "self_mapped" in notes else None,
            "main_mapped_s": notes["main_mapped"] - t0 if "main_mapped" in notes else None,
            "splash_gone_s": notes["splash_gone"] - t0 if "splash_gone" in notes else None,
            "realized_s": {key[:-len("_realized")]: value - t0 for key, value in notes.items()
                           if key.endswith("_realized")},
            # The watched window's map → the first frame read from it that shows a
            # painted page; the read takes a while on a busy machine, so this is an upper bound.
            "map_to_painted_s": painted["painted"] - painted["mapped"] if painted else None,
            "painted_frames": painted,
            # The splash's map → its logo and spinner on the screen.
            "splash_map_to_painted_s": (splash_painted["painted"] - splash_painted["mapped"]
                                        if splash_painted else None),
            "first_window_created_s": (notes["first_window_created"] - t0
                                       if "first_window_created" in notes else None),
        }

    def _watch_painting(self, role, env):
        """A paint watcher for the window of that role, started before the program."""
        if role is None:
            return None
        return subprocess.Popen([str(self.paths.paint_watch), role, str(READY_TIMEOUT)], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    @staticmethod
    def _painted(watch):
        """What a paint watcher saw, once it has seen the page painted (or given up)."""
        if watch is None:
            return None
        try:
            words = watch.communicate(timeout=READY_TIMEOUT)[0].split()
        except subprocess.TimeoutExpired:
            watch.kill()
            watch.communicate()
            return None
        if not words or words[0] != "mapped":
            return None
        return {"mapped": float(words[1]), "painted": float(words[3]), "frames": int(words[5]),
                "unpainted": int(words[7])}

    def _tree(self):
        watcher = {watch.pid for watch in (self.paint_watch, self.splash_watch) if watch is not None}
        orphans = set(proc_tree.children_of(os.getpid())) - self.session.pids - {self.proc.pid} - watcher
        return proc_tree.tree(self.proc.pid, orphans,
                              self.profile if self.program.cmdline_marker else None)

    def _follow_until(self, done, deadline, what=None):
        """Feeds the tracker what happens until done() or the deadline."""
        streams = [self.watch, self.session.site_log]
        if self.program.prints_lines:
            streams.append(self.proc.stdout)
        while not done():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                if what is None:
                    return
                raise RuntimeError(f"{self.program.name}: not {what} within {READY_TIMEOUT:.0f} s "
                                   f"(mapped: {self.tracker.first_map}, notes: {self.tracker.notes})")
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.program.name} exited with {self.proc.returncode}")
            readable, _, _ = select.select(streams, [], [], min(remaining, 1.0))
            for event in self.watch.drain():
                self.tracker.on_window(event)
            if self.session.site_log in readable and self._page_reported():
                self.tracker.on_loads(self.site.loads(self.offset))
            if self.program.prints_lines and self.proc.stdout in readable:
                self._read_lines()

    def _read_lines(self):
        # Straight from the pipe: a buffered reader could keep a second line
        # where select() no longer sees it.
        self._pending += os.read(self.proc.stdout.fileno(), 4096)
        *lines, self._pending = self._pending.split(b"\n")
        for line in lines:
            self.tracker.on_line(line.decode().strip())

    def _page_reported(self):
        chunk = self.session.site_log.read() or b""
        return b"POST /api/report" in chunk

    def _end(self):
        for watch in (self.paint_watch, self.splash_watch):
            if watch is not None and watch.poll() is None:
                watch.kill()
                watch.communicate()
        if self.proc is None:
            return
        pids = (self._tree() if self.proc.poll() is None else set()) | {self.proc.pid}
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + EXIT_TIMEOUT
        while time.monotonic() < deadline and any(proc_tree.alive(pid) for pid in pids):
            self.proc.poll()
            time.sleep(0.05)
        for pid in pids:
            if proc_tree.alive(pid):
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
        self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()
        reap_orphans(self.session.pids)


def reap_orphans(keep):
    """Waits for every child of this subreaper but those in keep: processes that
    left a measured program's tree and were reparented here."""
    for pid in proc_tree.children_of(os.getpid()):
        if pid in keep:
            continue
        if proc_tree.alive(pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
