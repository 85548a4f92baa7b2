"""The environments of a session's processes: nothing of the caller's desktop reaches them."""

import os


def base_env():
    """What every process of the session starts from."""
    return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8"}


def program_env(display_name, bus_address, home, runtime):
    """The environment of a program in the session: its display and bus, and a throw-away
    HOME and runtime directory (made here)."""
    (home / ".config").mkdir(parents=True, exist_ok=True)
    runtime.mkdir(mode=0o700, exist_ok=True)
    return dict(
        base_env(),
        DISPLAY=display_name,
        DBUS_SESSION_BUS_ADDRESS=bus_address,
        HOME=str(home),
        XDG_CONFIG_HOME=str(home / ".config"),
        XDG_CACHE_HOME=str(home / ".cache"),
        XDG_DATA_HOME=str(home / ".local" / "share"),
        XDG_RUNTIME_DIR=str(runtime),
        # The session's bus has no accessibility bus to offer.
        NO_AT_BRIDGE="1",
    )
