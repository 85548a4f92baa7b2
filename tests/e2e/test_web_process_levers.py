"""The shell's memory-pressure settings for the engine's web processes are made
from the site's footprint as the engine measures it, which the shell records
for the next run (the engine takes the settings only when its context is made,
before any page loads). A record that is not one is said so and replaced; where
the settings apply the web process keeps its own footprint check, which the
shell otherwise switches off with the engine's pressure monitor."""

from pathlib import Path

import pytest

from harness import waiting
from package_builds import TEST_BUILD, cache_values
from test_engine_death import web_processes

FOOTPRINT_SECONDS = int(cache_values(TEST_BUILD)["NELV_WEB_PROCESS_FOOTPRINT_SECONDS"])
RECORD = Path(".cache") / "ru.nelvmusic.desktop" / "web-process-footprint"
MONITOR_SWITCH = "WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR"


def environ(pid):
    with open(f"/proc/{pid}/environ", "rb") as file:
        return dict(item.decode(errors="replace").split("=", 1) for item in file.read().split(b"\0") if b"=" in item)


def recorded_bytes(path):
    try:
        text = path.read_text()
    except OSError:
        return None
    return int(text) if text.endswith("\n") and text[:-1].isdigit() else None


@pytest.mark.parametrize("pressure", ["on", "off"])
def test_the_footprint_is_recorded_for_the_next_run_and_an_odd_record_replaced(pressure, launch, shell_env):
    record = Path(shell_env["HOME"]) / RECORD
    record.parent.mkdir(parents=True)
    record.write_text("not a number\n")
    env = dict(shell_env, NELV_MEMORY_PRESSURE=pressure)
    shell = launch(env=env)
    shell.wait_handoff()
    [engine] = waiting.wait_until(lambda: web_processes(shell), waiting.LOAD, "the shell's web process")

    # The web process checks its own footprint only without the monitor's switch.
    assert (environ(engine).get(MONITOR_SWITCH) == "1") == (pressure == "off"), environ(engine).get(MONITOR_SWITCH)
    if pressure == "on":
        assert "not a footprint record; using the default" in shell.stderr()
    # Taken with the recycle's footprint, from the engine's own measure: the
    # stand-in site's page holds megabytes, not the gigabytes of a file mapped.
    bytes_ = waiting.wait_until(lambda: recorded_bytes(record), FOOTPRINT_SECONDS + waiting.LOAD,
                                "the footprint to be recorded")
    assert 4 << 20 <= bytes_ <= 1 << 30, bytes_
