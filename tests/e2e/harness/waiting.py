"""Waiting on conditions with deadlines: the only way the harness waits."""

import os
import time

# A loaded machine (two cores, WebKit compositing in software) may need longer;
# NELV_E2E_TIMEOUT_SCALE stretches every deadline without touching the tests.
SCALE = float(os.environ.get("NELV_E2E_TIMEOUT_SCALE", "1"))

# Deadlines used across the tests.
START = 20.0  # a process or window appears
LOAD = 60.0  # the site loads in a fresh shell (three web views in software)
CHANGE = 10.0  # a window reacts to a request


class Timeout(AssertionError):
    pass


def wait_until(predicate, timeout, what, interval=0.02):
    """Polls predicate until it returns something truthy and returns that value.

    Raises Timeout naming what was awaited and the last value seen, so that a
    failure says what the shell did instead.
    """
    deadline = time.monotonic() + timeout * SCALE
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise Timeout(f"timed out after {timeout * SCALE:.1f} s waiting for {what}; last seen: {value!r}")
        time.sleep(interval)


def holds_for(predicate, duration, what, interval=0.05):
    """Checks that predicate stays truthy for duration seconds: the only way to
    see that something does not happen. Raises Timeout at the first falsy value.

    Not scaled: the duration is how long the shell is given to do the wrong
    thing, set by the behaviour under test, not by the machine's speed.
    """
    deadline = time.monotonic() + duration
    while time.monotonic() < deadline:
        value = predicate()
        if not value:
            raise Timeout(f"{what} stopped holding; last seen: {value!r}")
        time.sleep(interval)
