"""The tests' handle on the stand-in site running in this process."""

import sys
from pathlib import Path

from harness import waiting

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "site"))

import server as site_server  # noqa: E402  (the site directory is not a package)


class Site:
    def __init__(self, port):
        self.server = site_server.SiteServer(port=port)
        self.state = self.server.state

    @property
    def origin(self):
        return self.server.origin

    def start(self):
        self.server.start()

    def stop(self):
        """Closes the port: the shell then finds the site unreachable."""
        self.server.stop()

    def ensure_running(self):
        if not self.server.running:
            self.server.start()

    def configure(self, path="/", **knobs):
        self.state.configure(path, **knobs)

    def release(self):
        self.state.release()

    def command(self, name, path="/", **args):
        self.state.command(path, name, **args)

    def events(self, kind=None, path=None):
        return self.state.events(kind=kind, path=path)

    def wait_events(self, kind, path=None, count=1, timeout=waiting.LOAD):
        """Waits until the site has at least count events of this kind (and path); returns them all."""
        def enough():
            found = self.events(kind, path)
            return found if len(found) >= count else None

        return waiting.wait_until(enough, timeout, f"{count} {kind!r} event(s) from {path or 'any page'} on the stand-in site")
