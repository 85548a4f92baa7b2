"""The computer stays awake while the site plays: the shell holds one suspend
inhibitor with the desktop service the session has (stand-ins on the test bus
that record every call and drop what a client leaves behind, as the real
services do), gives it back soon after a pause, when the engine dies and at
exit, and follows the services as they come and go."""

import contextlib
import subprocess

import pytest

from harness import waiting
from harness.inhibit_services import GnomeSessionManager, PortalInhibit, PowerDevilPolicyAgent, PowerManagement
from test_engine_death import kill_engine
from test_mpris import FIRST, ROOT, wait_status, wait_track
from test_mpris import player, playerctl  # noqa: F401 (fixtures)

REASON = "Играет музыка"
SUSPEND = 4
# What xdg-desktop-portal logs when GNOME's backend takes no suspend inhibitor.
BACKEND_REFUSAL = "A backend call failed: Inhibiting other than idle not supported"
# The longest a paused player may keep the computer awake.
RELEASE_WITHIN = 5.0


@pytest.fixture
def services(session_bus):
    """Starts stand-ins on the test bus (services(PowerManagement, ...)); stops them all when the test ends."""
    with contextlib.ExitStack() as stack:
        def start(*kinds, **options):
            return [stack.enter_context(kind(session_bus.address, **options)) for kind in kinds]

        yield start


def playing(shell, site, playerctl, player):  # noqa: F811
    main = shell.wait_handoff()
    site.wait_events("load", "/")
    wait_track(player, FIRST)
    playerctl("play")
    wait_status(playerctl, "Playing")
    return main


def wait_held(service):
    """The one inhibitor held with service, as {handle: arguments of its Inhibit call}."""
    return waiting.wait_until(lambda: len(service.held()) == 1 and service.held(), waiting.CHANGE,
                              f"one inhibitor held with {service.bus_name}")


def wait_released(service):
    # Not scaled: this is the bound the user is promised.
    waiting.wait_until(lambda: not service.held(), RELEASE_WITHIN / waiting.SCALE,
                       f"the inhibitor with {service.bus_name} to be given back")


def test_one_inhibitor_while_playing_given_back_after_a_pause_and_at_quit(
        shell, site, services, playerctl, player):  # noqa: F811
    [session] = services(GnomeSessionManager)
    main = playing(shell, site, playerctl, player)
    [(app_id, xid, reason, flags)] = wait_held(session).values()
    assert (app_id, reason, flags) == ("nelvmusic", REASON, SUSPEND)
    assert xid == main.xid
    # The page declares its position while it plays; no declaration asks again.
    waiting.holds_for(lambda: len(session.calls("Inhibit")) == 1, 2.0, "one Inhibit call while playing")

    playerctl("pause")
    wait_status(playerctl, "Paused")
    wait_released(session)
    assert [call[1] for call in session.calls("Uninhibit")] == [(1,)]

    playerctl("play")
    wait_held(session)
    player.call(ROOT, "Quit")
    assert shell.wait_exit() == 0
    # Given back by the shell itself, not only dropped when it left the bus.
    assert len(session.calls("Uninhibit")) == 2
    assert not session.held()


def test_the_gap_between_two_tracks_keeps_it(shell, site, services, playerctl, player):  # noqa: F811
    """A site that pauses between two tracks, as at the end of one, keeps the
    one inhibitor: it goes only once playback has stayed off for a while."""
    [session] = services(GnomeSessionManager)
    playing(shell, site, playerctl, player)
    wait_held(session)
    playerctl("pause")
    wait_status(playerctl, "Paused")
    playerctl("play")
    wait_status(playerctl, "Playing")
    waiting.holds_for(lambda: len(session.held()) == 1 and not session.calls("Uninhibit"), RELEASE_WITHIN,
                      "the same inhibitor through the gap")
    assert len(session.calls("Inhibit")) == 1


@pytest.mark.parametrize("page_goes", ["engine killed", "reloaded"])
def test_a_page_that_goes_gives_it_back_until_the_page_plays_again(
        page_goes, shell, site, services, playerctl, player):  # noqa: F811
    [session] = services(GnomeSessionManager)
    playing(shell, site, playerctl, player)
    wait_held(session)
    if page_goes == "engine killed":
        kill_engine(shell)
    else:
        site.command("reload")
    wait_released(session)
    # The page comes back quietly, paused, and asks for nothing.
    site.wait_events("load", "/", count=2)
    wait_track(player, FIRST)
    waiting.holds_for(lambda: not session.held(), 2.0, "no inhibitor while the page is paused")
    playerctl("play")
    wait_status(playerctl, "Playing")
    wait_held(session)
    assert len(session.calls("Inhibit")) == 2


@pytest.mark.parametrize("kinds, refuse, used", [
    ((PortalInhibit, GnomeSessionManager, PowerManagement), False, PortalInhibit),
    ((PortalInhibit, GnomeSessionManager), True, GnomeSessionManager),
    ((PowerManagement,), False, PowerManagement),
], ids=["portal first", "a portal without the interface", "power management alone"])
def test_the_first_service_that_answers_holds_it(kinds, refuse, used, shell, site, services, playerctl,
                                                 player):  # noqa: F811
    started = services(kinds[0], **({"refuse": True} if refuse else {})) + services(*kinds[1:])
    main = playing(shell, site, playerctl, player)
    holder = next(service for service in started if type(service) is used)
    [arguments] = wait_held(holder).values()
    if used is PortalInhibit:
        window, flags, options = arguments
        assert (window, flags, options) == (f"x11:{main.xid:x}", SUSPEND,
                                            {"reason": REASON, "handle_token": options["handle_token"]})
    if used is PowerManagement:
        assert arguments == ("nelvmusic", REASON)
    waiting.holds_for(lambda: sum(len(service.held()) for service in started) == 1, 1.0,
                      "exactly one inhibitor over all the services")
    playerctl("pause")
    wait_released(holder)
    if used is PortalInhibit:
        assert [call[0] for call in holder.calls()] == ["Inhibit", "Close"]


@pytest.mark.parametrize("error, asked_again", [
    ("org.freedesktop.DBus.Error.NoReply", True),
    ("org.gnome.SessionManager.GeneralError", True),
    ("org.freedesktop.DBus.Error.UnknownMethod", False),
], ids=["a timeout", "the service's own error", "no such method"])
def test_only_a_definite_refusal_keeps_a_service_from_being_asked_again(
        error, asked_again, shell, site, services, playerctl, player):  # noqa: F811
    """A session manager that failed once (it was busy, or answered late) is
    asked again at the next Playing; one without the method is not, until it
    comes onto the bus anew."""
    [session] = services(GnomeSessionManager, failures=[error])
    playing(shell, site, playerctl, player)
    waiting.wait_until(lambda: session.calls("Inhibit"), waiting.CHANGE, "the first Inhibit call")
    playerctl("pause")
    wait_status(playerctl, "Paused")
    playerctl("play")
    wait_status(playerctl, "Playing")
    if asked_again:
        wait_held(session)
        assert len(session.calls("Inhibit")) == 2
    else:
        waiting.holds_for(lambda: len(session.calls("Inhibit")) == 1, 3.0, "no second Inhibit call")


def test_services_that_come_and_go_while_playing(shell, site, services, playerctl, player):  # noqa: F811
    playing(shell, site, playerctl, player)
    [power] = services(PowerManagement)
    wait_held(power)
    [session] = services(GnomeSessionManager)
    # One held is enough: a better service coming later changes nothing.
    waiting.holds_for(lambda: not session.calls("Inhibit"), 1.0, "no second inhibitor")
    power.stop()
    wait_held(session)
    assert shell.running()


def session_playerctl(session):
    """playerctl on a desktop session's own bus, for the shell's player there."""
    env = {"PATH": "/usr/bin:/bin", "DBUS_SESSION_BUS_ADDRESS": session.bus_address, "LANG": "C.UTF-8"}
    return lambda *args: subprocess.run(["playerctl", "-p", "nelvmusic", *args], env=env, capture_output=True,
                                        text=True, timeout=waiting.CHANGE * waiting.SCALE).stdout.strip()


def play_in(session, launch, site):
    playerctl = session_playerctl(session)
    shell = launch()
    shell.wait_handoff()
    site.wait_events("load", "/")
    waiting.wait_until(lambda: playerctl("status") == "Paused", waiting.CHANGE, "the site's first track")
    playerctl("play")
    return playerctl


def test_through_the_real_portal_of_a_kde_session_to_its_power_management(kwin_launch, kwin_session, site):
    """xdg-desktop-portal with KDE's backend in the headless KWin session passes
    the inhibitor on to KDE's power management daemon (a stand-in here)."""
    with PowerDevilPolicyAgent(kwin_session.bus_address) as powerdevil:
        playerctl = play_in(kwin_session, kwin_launch, site)
        # KDE's "interrupt session" policy, which is suspend, with the reason the shell gave.
        [(policies, _, reason)] = wait_held(powerdevil).values()
        assert (policies, reason) == (1, REASON)
        playerctl("pause")
        wait_released(powerdevil)


def test_a_real_portal_whose_backend_cannot_hold_suspend_hands_over_to_the_session_manager(
        gnome_launch, gnome_session, site):
    """xdg-desktop-portal with GNOME 43's backends in the headless GNOME session:
    its backend found no session manager when it started, so it takes only idle
    inhibitors and the portal answers a suspend one with Response 2. The shell
    then asks the session manager (a stand-in here) itself."""
    portal_log = gnome_session.workdir / "portal.log"
    refusals = portal_log.read_text(errors="replace").count(BACKEND_REFUSAL)
    with GnomeSessionManager(gnome_session.bus_address) as session:
        playerctl = play_in(gnome_session, gnome_launch, site)
        [arguments] = wait_held(session).values()
        assert arguments[0] == "nelvmusic" and arguments[2:] == (REASON, SUSPEND)
        # The portal's Response goes to the shell alone; its log shows the backend's refusal.
        assert portal_log.read_text(errors="replace").count(BACKEND_REFUSAL) == refusals + 1
        playerctl("pause")
        wait_released(session)
