"""Reading and driving other clients' top-level windows, as a window manager or
a pager sees them: X11 properties, geometry, and EWMH requests to openbox."""

from Xlib import X, Xatom, Xutil, error
from Xlib.protocol import event

# EWMH source indication "pager": requests that a user makes through the desktop.
SOURCE_PAGER = 2


class Window:
    """A client window (the application's own X window, not openbox's frame)."""

    def __init__(self, session, xid):
        self._session = session
        self._d = session.display
        self.xid = xid
        self._w = self._d.create_resource_object("window", xid)

    def __repr__(self):
        return f"<Window 0x{self.xid:x} {self.role!r}>"

    def _prop(self, name, kind=X.AnyPropertyType):
        prop = self._w.get_full_property(self._session.atom(name), kind)
        return prop.value if prop is not None else None

    @property
    def role(self):
        value = self._prop("WM_WINDOW_ROLE")
        return value.decode() if value is not None else None

    @property
    def pid(self):
        value = self._prop("_NET_WM_PID", Xatom.CARDINAL)
        return value[0] if value is not None else None

    def exists(self):
        try:
            self._w.get_attributes()
            return True
        except error.BadWindow:
            return False

    def viewable(self):
        """Mapped and all its ancestors mapped: the user can see it."""
        try:
            return self._w.get_attributes().map_state == X.IsViewable
        except error.BadWindow:
            return False

    def wm_class(self):
        """(instance, class) of WM_CLASS: desktops match a window to its desktop entry by it."""
        return self._w.get_wm_class()

    def title(self):
        value = self._prop("_NET_WM_NAME", self._session.atom("UTF8_STRING"))
        if value is None:
            value = self._prop("WM_NAME")
        return value.decode() if value is not None else None

    def size(self):
        """Inner size: the client window, without the frame openbox draws around it."""
        geometry = self._w.get_geometry()
        return geometry.width, geometry.height

    def position(self):
        """Top-left corner of the client window on the root window."""
        coords = self._d.screen().root.translate_coords(self._w, 0, 0)
        return coords.x, coords.y

    def pixels(self, x, y, width, height):
        """The window's current content in a rectangle, as rows of (r, g, b)."""
        image = self._w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        if image.depth not in (24, 32):
            raise AssertionError(f"cannot read pixels of depth {image.depth}")
        data = image.data  # 32 bits per pixel, B G R x, rows padded to 32 bits already
        return [
            [(data[i + 2], data[i + 1], data[i]) for i in range(row * width * 4, (row + 1) * width * 4, 4)]
            for row in range(height)
        ]

    def states(self):
        """_NET_WM_STATE as names without the prefix, e.g. {"ABOVE", "SKIP_TASKBAR"}."""
        atoms = self._prop("_NET_WM_STATE", Xatom.ATOM) or []
        return {self._d.get_atom_name(atom).removeprefix("_NET_WM_STATE_") for atom in atoms}

    def frame_extents(self):
        """(left, right, top, bottom) of the decorations openbox puts around the window."""
        value = self._prop("_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        return tuple(value) if value is not None else None

    def size_limits(self):
        """((min width, min height) or None, (max width, max height) or None) from WM_NORMAL_HINTS."""
        hints = self._w.get_wm_normal_hints()
        if hints is None:
            return None, None
        minimum = (hints.min_width, hints.min_height) if hints.flags & Xutil.PMinSize else None
        maximum = (hints.max_width, hints.max_height) if hints.flags & Xutil.PMaxSize else None
        return minimum, maximum

    def icon_sizes(self):
        """Sizes of the images in _NET_WM_ICON (width, height, then width * height pixels each)."""
        value = list(self._prop("_NET_WM_ICON", Xatom.CARDINAL) or [])
        sizes = []
        while len(value) >= 2:
            width, height = value[0], value[1]
            sizes.append((width, height))
            value = value[2 + width * height:]
        return sizes

    def motif_decorations(self):
        """The decorations field of _MOTIF_WM_HINTS, or None when the window leaves them to the WM."""
        value = self._prop("_MOTIF_WM_HINTS")
        if value is None or not value[0] & 2:
            return None
        return value[2]

    # Requests, sent to the window manager as a pager does --------------------

    def _ask_window_manager(self, name, data):
        message = event.ClientMessage(window=self._w, client_type=self._session.atom(name), data=(32, data))
        root = self._d.screen().root
        root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self._d.flush()

    def close(self):
        """Asks the window manager to close the window, as its close button does (WM_DELETE_WINDOW)."""
        self._ask_window_manager("_NET_CLOSE_WINDOW", [X.CurrentTime, SOURCE_PAGER, 0, 0, 0])

    def activate(self):
        """Asks the window manager to activate the window, as the dock or a task bar does when the user picks it."""
        self._ask_window_manager("_NET_ACTIVE_WINDOW", [SOURCE_PAGER, X.CurrentTime, 0, 0, 0])

    def request_size(self, width, height):
        """Asks the window manager to resize the window, as a user dragging its border would."""
        flags = (1 << 10) | (1 << 11) | (SOURCE_PAGER << 12)  # width and height given
        self._ask_window_manager("_NET_MOVERESIZE_WINDOW", [flags, 0, 0, width, height])


class Windows:
    """Finds client windows of a process by WM_WINDOW_ROLE, mapped or not."""

    def __init__(self, session):
        self._session = session
        self._d = session.display

    def _all(self):
        pending = [self._d.screen().root]
        while pending:
            window = pending.pop()
            try:
                pending.extend(window.query_tree().children)
            except error.BadWindow:
                continue  # gone while we walked the tree
            yield window

    def find(self, role, pid):
        """The window of process pid with this role, or None."""
        atom_role = self._session.atom("WM_WINDOW_ROLE")
        atom_pid = self._session.atom("_NET_WM_PID")
        for window in self._all():
            try:
                found_role = window.get_full_property(atom_role, X.AnyPropertyType)
                if found_role is None or found_role.value.decode() != role:
                    continue
                found_pid = window.get_full_property(atom_pid, Xatom.CARDINAL)
            except error.BadWindow:
                continue
            if found_pid is not None and found_pid.value[0] == pid:
                return Window(self._session, window.id)
        return None

    def managed(self):
        """The window ids openbox lists for pagers and task bars (_NET_CLIENT_LIST)."""
        return list(self._session.root_property("_NET_CLIENT_LIST", Xatom.WINDOW) or [])

    def active(self):
        """The window id openbox reports as active (_NET_ACTIVE_WINDOW), or None."""
        value = self._session.root_property("_NET_ACTIVE_WINDOW", Xatom.WINDOW)
        return value[0] if value and value[0] else None
