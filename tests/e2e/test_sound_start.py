"""A track the site loaded at start and left paused sounds from its first
sample when the listener presses Play, on PulseAudio and on PipeWire
(through pipewire-pulse), read at a null sink's monitor and in the engine's
GStreamer log, with the page's position running."""

import re
import subprocess

import pytest

from harness import environment, waiting
from harness.sound_servers import SERVERS, MonitorCapture

# pulsesink's log of each block it hands the sound server: the byte offset in
# the stream where the block goes.
WRITE = re.compile(r"writing (\d+) samples at offset (\d+)")
PAUSED_SECONDS = 3


@pytest.fixture(params=sorted(SERVERS))
def sound_server(request, tmp_path):
    server = SERVERS[request.param](tmp_path / "sound", environment.base_env())
    try:
        server.start()
        yield server
    finally:
        server.stop()


def test_a_preloaded_track_sounds_from_its_start_after_it_sat_paused(launch, shell_env, site, sound_server,
                                                                     tmp_path):
    site.configure("/", audio_element=True, audio_preload=True)
    env = dict(shell_env, PULSE_SERVER=sound_server.server, GST_DEBUG="pulse:6", GST_DEBUG_NO_COLOR="1",
               GST_DEBUG_FILE=str(tmp_path / "gst-%p.log"))  # one log per web process
    capture = MonitorCapture(sound_server, tmp_path / "parec.log")
    try:
        launch(env=env)
        loaded = waiting.wait_until(
            lambda: next((e for e in site.events("audio", "/") if e.get("reason") == "loaded"), None),
            waiting.LOAD, "the site to load its first track")
        assert loaded["paused"] and loaded["src"] == "/audio/0.wav", loaded
        waiting.holds_for(lambda: capture.quiet_since(0) and not first_writes(tmp_path), PAUSED_SECONDS,
                          "the loaded track to sit paused and silent")

        subprocess.run(["playerctl", "-p", "nelvmusic", "play"], env=dict(shell_env), check=True, timeout=10)
        waiting.wait_until(lambda: capture.loud_samples > 0, waiting.CHANGE, "sound at the null sink's monitor")

        # The first block goes at the stream's start, not as far into it as
        # the track sat paused (which the server plays as silence first).
        first = waiting.wait_until(lambda: first_writes(tmp_path), waiting.CHANGE, "pulsesink's first write")
        assert [offset for _, offset in first] == [0], f"first writes (samples, byte offset): {first}"

        progress = waiting.wait_until(
            lambda: next((e for e in site.events("audio", "/") if e.get("reason") == "progress"
                          and not e["paused"] and e["currentTime"] > 0), None),
            waiting.LOAD, "the page's position to run")
        assert progress["src"] == "/audio/0.wav"
        assert sound_server.playing_streams(), "no stream plays into the null sink"
    finally:
        capture.stop()


def first_writes(log_dir):
    """The first block each web process's pulsesink wrote: (samples, byte offset)."""
    found = []
    for log in sorted(log_dir.glob("gst-*.log")):
        match = WRITE.search(log.read_text(errors="replace"))
        if match:
            found.append((int(match.group(1)), int(match.group(2))))
    return found
