"""Starting helper processes in their own process groups and ending them with everything they spawned."""

import os
import select
import signal
import subprocess
import time

from harness import waiting


def start(argv, env, log_path, stdout=None, stderr=None, pass_fds=()):
    """Starts argv in a new session (so a new process group) with its output in log_path.

    stdout may name a pipe instead, for programs that report their address there;
    stderr likewise, for programs whose log is read as it comes.
    """
    with open(log_path, "ab") as log:
        return subprocess.Popen(
            argv, env=env, stdin=subprocess.DEVNULL, stdout=log if stdout is None else stdout,
            stderr=log if stderr is None else stderr, pass_fds=pass_fds, start_new_session=True,
        )


class EndOfOutput(RuntimeError):
    pass


def read_line(stream, timeout, what):
    """Reads one line from a pipe within a deadline (select, no blocking read)."""
    deadline = time.monotonic() + timeout * waiting.SCALE
    data = b""
    fd = stream.fileno()
    while not data.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise waiting.Timeout(f"timed out waiting for {what}; got {data!r}")
        ready, _, _ = select.select([fd], [], [], remaining)
        if ready:
            chunk = os.read(fd, 4096)
            if not chunk:
                raise EndOfOutput(f"{what}: the process closed its output; got {data!r}")
            data += chunk
    return data.decode().strip()


def _children_by_parent():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                # The command name may hold spaces and parentheses; fields follow the last ")".
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def descendants(pid):
    children = _children_by_parent()
    found, pending = [], [pid]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def kill_tree(proc, timeout=waiting.CHANGE):
    """SIGKILLs proc, its process group and every descendant, and reaps proc.

    WebKit's web and network processes are children of the shell in its
    group; a child that made a session of its own is still found through the
    parent links, which are read before anything is killed.
    """
    stray = descendants(proc.pid)
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    for pid in stray:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout * waiting.SCALE)
    except subprocess.TimeoutExpired:
        raise waiting.Timeout(f"process {proc.pid} ({proc.args[0]}) survived SIGKILL") from None


def stop(proc, timeout=waiting.CHANGE):
    """Asks proc to end (SIGTERM) so it can remove its sockets and lock files, then kill_tree."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout * waiting.SCALE)
        except subprocess.TimeoutExpired:
            pass
    kill_tree(proc, timeout)
