"""A network of the suite's own: only a loopback interface, in a namespace of its own.

The test build of the shell has fixed loopback ports built in (the site, the
update server), and other runs on the same machine use the same ports. In a
network namespace of its own the suite's ports meet no one else's, and nothing
but loopback can be reached.
"""

import ctypes
import subprocess
from pathlib import Path

CLONE_NEWNET = 0x40000000
# The site's and the update channel's ports, built into the test build.
FIXED_PORTS = "47811-47812"


def isolate():
    """Moves this process (and what it starts later) into a new network namespace
    with loopback up. Returns False when not allowed (not root): the suite then
    shares the machine's loopback."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.unshare(CLONE_NEWNET) != 0:
        return False
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    # A client socket of the namespace (the shell's, a test's) can be given a
    # fixed port as its own local port, and a server started on that port
    # later fails with "Address already in use"; the namespace's own reserved
    # ports are never handed out that way.
    Path("/proc/sys/net/ipv4/ip_local_reserved_ports").write_text(FIXED_PORTS)
    return True
