"""The driver's side of the stand-in site's API (see tests/site/server.py)."""

import json
import time
import urllib.request


def epoch_offset():
    """time.time() - time.monotonic(), from the tightest of a few paired readings."""
    best = None
    for _ in range(5):
        before = time.monotonic()
        wall = time.time()
        after = time.monotonic()
        if best is None or after - before < best[0]:
            best = (after - before, wall - (before + after) / 2)
    return best[1]


class SiteClient:
    def __init__(self, origin):
        self.origin = origin

    def _call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.origin + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=10) as response:
            return json.loads(response.read())

    def fresh(self, paths):
        """Forgets earlier runs' reports; keeps the pages' test-command long-poll
        closed, since it is test machinery the real site does not have and would
        wake the pages in the middle of the idle window."""
        self._call("POST", "/api/reset", {})
        for path in paths:
            self._call("POST", "/api/config", {"path": path, "command_channel": False})

    def loads(self, offset):
        """The pages' load reports, each with "at": its load event on the monotonic clock,
        "navigation_at" and "first_script_at" likewise."""
        loads = self._call("GET", "/api/events?type=load")
        for load in loads:
            load["at"] = load["loadEventAt"] / 1000 - offset
            load["navigation_at"] = load["timeOrigin"] / 1000 - offset
            load["first_script_at"] = load["firstScriptAt"] / 1000 - offset
        return loads
