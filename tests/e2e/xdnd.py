"""Drags files onto a window the way a Linux file manager does, through the XDND protocol (python3-xlib);
Wine turns the drag into a Windows drag and drop on its window under the pointer."""
import threading
import time
from pathlib import Path
from urllib.parse import quote

from Xlib import X, Xatom, display as xdisplay
from Xlib.protocol import event as xevent

VERSION = 5


class Drag:
    """One drag of files, from a window of its own, let go at a root point."""

    def __init__(self, paths=(), text=None):
        """The files' paths, offered as text/uri-list; or, with `text`, plain text and no files."""
        self.d = xdisplay.Display()
        self.root = self.d.screen().root
        self.atom = self.d.intern_atom
        if text is None:
            self.kind = "text/uri-list"
            self.data = "".join("file://" + quote(str(Path(p))) + "\r\n" for p in paths).encode()
        else:
            self.kind, self.data = "text/plain", text.encode()
        self.source = self.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
        self.source.change_property(self.atom("XdndTypeList"), Xatom.ATOM, 32, [self.atom(self.kind)])
        self.source.set_selection_owner(self.atom("XdndSelection"), X.CurrentTime)
        self.d.flush()
        self.status = None  # (accepted, action name) of the last XdndStatus
        self.finished = False
        self.requests = 0
        self._stop = False
        self._lock = threading.Lock()
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        """Answers the target's requests for the data and takes its replies, while the drag goes on."""
        while not self._stop:
            with self._lock:
                pending = self.d.pending_events()
                events = [self.d.next_event() for _ in range(pending)]
            for e in events:
                if e.type == X.SelectionRequest:
                    self._answer(e)
                elif e.type == X.ClientMessage:
                    with self._lock:
                        kind = self.d.get_atom_name(e.client_type)
                        data = e.data[1]
                        action = self.d.get_atom_name(data[4]) if kind == "XdndStatus" and data[4] else None
                    if kind == "XdndStatus":
                        self.status = (bool(data[1] & 1), action)
                    elif kind == "XdndFinished":
                        self.finished = True
            if not events:
                time.sleep(0.002)

    def _answer(self, e):
        with self._lock:
            prop = e.property or e.target
            if e.target == self.atom(self.kind):
                e.requestor.change_property(prop, e.target, 8, self.data)
            elif e.target == self.atom("TARGETS"):
                e.requestor.change_property(prop, Xatom.ATOM, 32, [self.atom(self.kind)])
            else:
                prop = X.NONE
            notify = xevent.SelectionNotify(time=e.time, requestor=e.requestor, selection=e.selection,
                                            target=e.target, property=prop)
            e.requestor.send_event(notify)
            self.d.flush()
            self.requests += 1

    def _target_at(self, x, y):
        """The deepest window under the point that says it takes XDND (Wine's top-level windows do)."""
        with self._lock:
            aware = self.atom("XdndAware")
            window, found = self.root, None
            while True:
                # The child of `window` under the root point, if any.
                under = window.translate_coords(self.root, x, y).child
                if not under:
                    return found
                if under.get_full_property(aware, Xatom.ATOM) is not None:
                    found = under
                window = under

    def _send(self, target, kind, data):
        with self._lock:
            message = xevent.ClientMessage(window=target, client_type=self.atom(kind), data=(32, data))
            target.send_event(message)
            self.d.flush()

    def hover(self, x, y, timeout=5.0):
        """Enters the window under the root point and moves there; returns the target's status (accepted,
        action), or None when it said nothing."""
        self.target = self._target_at(x, y)
        assert self.target is not None, f"no XDND window at {x}, {y}"
        src = self.source.id
        self.status = None
        with self._lock:
            kind, copy = self.atom(self.kind), self.atom("XdndActionCopy")
        self._send(self.target, "XdndEnter", [src, VERSION << 24, kind, 0, 0])
        self._send(self.target, "XdndPosition", [src, 0, (x << 16) | y, X.CurrentTime, copy])
        end = time.monotonic() + timeout
        while self.status is None and time.monotonic() < end:
            time.sleep(0.01)
        return self.status

    def drop(self, timeout=10.0):
        """Lets go; waits until the target says it has finished."""
        self._send(self.target, "XdndDrop", [self.source.id, 0, X.CurrentTime, 0, 0])
        end = time.monotonic() + timeout
        while not self.finished and time.monotonic() < end:
            time.sleep(0.01)
        return self.finished

    def leave(self):
        self._send(self.target, "XdndLeave", [self.source.id, 0, 0, 0, 0])

    def close(self):
        self._stop = True
        self._thread.join(timeout=2)
        self.source.destroy()
        self.d.close()


def drag_files(paths, x, y):
    """A whole drag: hovers at the root point, then drops there. Returns the status the target showed while
    the files were over it."""
    drag = Drag(paths)
    try:
        status = drag.hover(x, y)
        assert drag.drop(), "the target did not finish the drop"
        return status
    finally:
        drag.close()
