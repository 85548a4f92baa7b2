"""What a measured program's processes cost, read from /proc.

A program's tree is its own process and every descendant (WebKit's web and
network processes, bubblewrap, the D-Bus proxy, Chromium's zygotes and
renderers). The driver is a child subreaper, so a process that double-forks
away from the tree is reparented to the driver and still found.
"""

import array
import ctypes
import os
import time
from dataclasses import dataclass

PR_SET_CHILD_SUBREAPER = 36
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None


def _stat_fields(pid):
    """Fields of /proc/<pid>/stat after the command name (which may hold spaces)."""
    raw = _read(f"/proc/{pid}/stat")
    if raw is None:
        return None
    return raw[raw.rindex(b")") + 2:].split()


def parents():
    """pid -> parent pid of every process now."""
    result = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = _stat_fields(name)
            if fields is not None:
                result[int(name)] = int(fields[1])
    return result


def alive(pid):
    """Whether pid runs (a zombie has ended: only its parent's wait is missing)."""
    fields = _stat_fields(pid)
    return fields is not None and fields[0] != b"Z"


def children_of(pid):
    return [child for child, parent in parents().items() if parent == pid]


def tree(root, extra_roots=(), cmdline_marker=None):
    """The pids of root's tree: its descendants, those of extra_roots, and any
    process whose command line holds cmdline_marker."""
    parent_of = parents()
    by_parent = {}
    for pid, ppid in parent_of.items():
        by_parent.setdefault(ppid, []).append(pid)
    found = set()
    pending = [root, *extra_roots]
    if cmdline_marker:
        marker = cmdline_marker.encode()
        pending += [pid for pid in parent_of if marker in (_read(f"/proc/{pid}/cmdline") or b"")]
    while pending:
        pid = pending.pop()
        if pid in found or not alive(pid):
            continue
        found.add(pid)
        pending.extend(by_parent.get(pid, []))
    return found


def comm(pid):
    raw = _read(f"/proc/{pid}/comm")
    return raw.decode(errors="replace").strip() if raw else "?"


def thread_name(pid, tid):
    raw = _read(f"/proc/{pid}/task/{tid}/comm")
    return raw.decode(errors="replace").strip() if raw else "?"


def memory_kib(pid):
    """PSS and USS (private pages only) of pid, in KiB, from smaps_rollup."""
    raw = _read(f"/proc/{pid}/smaps_rollup")
    fields = {}
    for line in (raw or b"").decode().splitlines():
        name, _, rest = line.partition(":")
        if rest.strip().endswith("kB"):
            fields[name] = int(rest.split()[0])
    return fields.get("Pss", 0), fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)


PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
PRESENT = 1 << 63
PFN_MASK = (1 << 55) - 1


def _resident_ranges(pid):
    """(start, end) of pid's mappings with resident pages, from /proc/<pid>/smaps."""
    raw = _read(f"/proc/{pid}/smaps")
    ranges, current = [], None
    for line in (raw or b"").decode(errors="replace").splitlines():
        head = line.split(" ", 1)[0]
        if "-" in head and ":" not in head:
            start, end = head.split("-")
            current = (int(start, 16), int(end, 16))
        elif line.startswith("Rss:") and current is not None and int(line.split()[1]) > 0:
            ranges.append(current)
    return ranges


def frames(pid):
    """The physical frame numbers of pid's resident pages (root reads them from pagemap)."""
    found = set()
    try:
        pagemap = open(f"/proc/{pid}/pagemap", "rb")
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return found
    with pagemap:
        for start, end in _resident_ranges(pid):
            pagemap.seek(start // PAGE_SIZE * 8)
            entries = array.array("Q", pagemap.read((end - start) // PAGE_SIZE * 8))
            found.update(entry & PFN_MASK for entry in entries if entry & PRESENT)
    found.discard(0)
    return found


def unique_mib(pids):
    """Resident memory of a set of processes counting every physical page once: what
    they take together whoever else maps the same pages. PSS would instead give
    away a share of each library page to every other process on the machine that
    maps it, other programs' WebKit processes included."""
    found = set()
    for pid in pids:
        found |= frames(pid)
    return len(found) * PAGE_SIZE / (1024 * 1024)


def cpu_seconds(pid):
    """utime + stime of the process, and of its children it has waited for."""
    fields = _stat_fields(pid)
    if fields is None:
        return 0.0
    # After the name: state is field 3 of stat; utime..cstime are 14..17.
    utime, stime, cutime, cstime = (int(v) for v in fields[11:15])
    return (utime + stime + cutime + cstime) / CLOCK_TICKS


def started_at(pid):
    """When pid started, on the time.monotonic() clock (to a clock tick)."""
    fields = _stat_fields(pid)
    if fields is None:
        return None
    since_boot = int(fields[19]) / CLOCK_TICKS  # starttime, field 22 of stat
    return since_boot - (time.clock_gettime(time.CLOCK_BOOTTIME) - time.monotonic())


def _switches(status_text):
    total = 0
    for line in status_text.splitlines():
        if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
            total += int(line.split()[1])
    return total


def thread_switches(pid):
    """tid -> voluntary + nonvoluntary context switches, for every thread of pid."""
    result = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except (FileNotFoundError, ProcessLookupError):
        return result
    for tid in tids:
        raw = _read(f"/proc/{pid}/task/{tid}/status")
        if raw is not None:
            result[int(tid)] = _switches(raw.decode())
    return result


@dataclass
class Snapshot:
    """Context switches of every thread of a set of processes at one moment."""
    threads: dict  # (pid, tid) -> switches
    names: dict  # (pid, tid) -> name, read with the count: a library's thread may end right after

    @staticmethod
    def take(pids):
        threads = {}
        names = {}
        for pid in pids:
            for tid, count in thread_switches(pid).items():
                threads[(pid, tid)] = count
                names[(pid, tid)] = thread_name(pid, tid)
        return Snapshot(threads, names)

    def busy_threads(self, earlier, pid):
        """Thread name -> switches between earlier and self, for pid's threads that made any.
        A thread that never named itself carries the process's name: the main
        thread is told apart from such library threads (a JavaScriptCore heap
        scavenger, for one), which otherwise share its name."""
        busy = {}
        for (owner, tid), count in self.threads.items():
            made = count - earlier.threads.get((owner, tid), 0)
            if owner == pid and made:
                name = self.names.get((owner, tid), "?")
                if tid == pid:
                    name += " (main thread)"
                elif name == self.names.get((pid, pid)):
                    name += " (unnamed thread)"
                busy[name] = busy.get(name, 0) + made
        return busy

    def switches_since(self, earlier, pids=None):
        """Switches made between earlier and self by threads alive at both
        moments (a thread that ended in between is not counted), or by new
        threads since they started."""
        total = 0
        for key, count in self.threads.items():
            if pids is not None and key[0] not in pids:
                continue
            total += count - earlier.threads.get(key, 0)
        return total
