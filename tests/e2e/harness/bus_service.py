"""A D-Bus service of the test's own, standing in for a program the shell talks to:
one object under a well-known name on the test bus, served from a GLib main loop
on a thread of its own, so that the shell's calls are answered while a test waits."""

import threading

from gi.repository import Gio, GLib

from harness import bus, waiting


class BusService:
    """Owns bus_name and serves one object; subclasses answer calls in _on_call and
    property reads in _on_get_property. Usable as a context manager."""

    bus_name = None
    object_path = None
    interface_xml = None

    def __init__(self, address):
        self._address = address
        self._lock = threading.Lock()  # guards what subclasses record for other threads
        self._ready = threading.Event()
        self._failure = None
        self._connection = None
        self._context = GLib.MainContext()
        self._loop = GLib.MainLoop.new(self._context, False)
        self._thread = threading.Thread(target=self._run, name=type(self).__name__, daemon=True)

    def start(self):
        self._thread.start()
        if not self._ready.wait(waiting.START * waiting.SCALE):
            raise waiting.Timeout(f"the stand-in {type(self).__name__} did not get {self.bus_name}")
        if self._failure:
            self.stop()
            raise RuntimeError(self._failure)

    def stop(self):
        self._context.invoke_full(GLib.PRIORITY_DEFAULT, self._loop.quit)
        self._thread.join(waiting.CHANGE * waiting.SCALE)

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *_):
        self.stop()

    # On the service's thread ---------------------------------------------

    def _emit(self, interface, signal, parameters):
        """Emits a signal of the object to every listener."""
        self._connection.emit_signal(None, self.object_path, interface, signal, parameters)

    def _subscribe(self, connection):
        """Hook for signal subscriptions, made before the name is taken."""

    def _run(self):
        self._context.push_thread_default()
        try:
            self._connection = bus.connect(self._address)
            info = Gio.DBusNodeInfo.new_for_xml(self.interface_xml).interfaces[0]
            self._connection.register_object(self.object_path, info, self._on_call, self._on_get_property, None)
            self._subscribe(self._connection)
            Gio.bus_own_name_on_connection(
                self._connection, self.bus_name, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                lambda *_: self._ready.set(), self._on_name_lost,
            )
        except GLib.Error as failure:
            self._failure = f"{type(self).__name__} stand-in: {failure.message}"
            self._ready.set()
            return
        self._loop.run()
        self._connection.close_sync(None)
        self._context.pop_thread_default()

    def _on_name_lost(self, *_):
        self._failure = f"the bus name {self.bus_name} is taken"
        self._ready.set()

    def _on_call(self, connection, sender, path, interface, method, parameters, invocation):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def _on_get_property(self, connection, sender, path, interface, name):
        # GDBus answers reads of undeclared properties itself; an object without
        # properties never gets here.
        return None
