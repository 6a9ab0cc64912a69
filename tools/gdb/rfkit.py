# gdb commands for rfkit-sim: which simulated board a stop is in, and the
# boards' firmware copies.
#
#   gdb -x tools/gdb/rfkit.py --args build/host-debug/rfkit-sim scenarios/demo.scn
#
# rfkit-sim loads one copy of the firmware module per board, each from its
# own file <private folder>/<board>.<n>/librfkit_board*.so; a breakpoint on a
# firmware function has a location in every copy. This script
#   - adds `rfkit board` (the board of the selected frame, or of the nearest
#     firmware frame above it, with its board time) and `rfkit boards`
#     (every loaded copy);
#   - marks each firmware frame in `backtrace` with its board: "[board B]".

import re

import gdb

_COPY = re.compile(r"/rfkit-sim-\d+-[^/]+/([A-Za-z0-9_-]+)\.\d+/[^/]+$")


def board_of_path(path):
    """The board name in the path of a loaded firmware copy, else None."""
    if not path:
        return None
    m = _COPY.search(path)
    return m.group(1) if m else None


def board_of_pc(pc):
    try:
        return board_of_path(gdb.solib_name(pc))
    except (gdb.error, TypeError):
        return None


def firmware_copies():
    """(board, path, objfile) of every loaded firmware copy, in load order."""
    copies = []
    for objfile in gdb.objfiles():
        board = board_of_path(objfile.filename)
        if board is not None:
            copies.append((board, objfile.filename, objfile))
    return copies


def board_time(objfile):
    """The board time (seconds) of the copy loaded from objfile, or None."""
    try:
        # The host port's pointer to the board's MCU model, one per copy.
        sym = objfile.lookup_static_symbol("rfkit::(anonymous namespace)::g_mcu")
        if sym is None:
            return None
        mcu = sym.value()
        if int(mcu) == 0:
            return None
        obj = mcu.dereference()
        obj = obj.cast(obj.dynamic_type)
        return int(obj["now_"]) / 1e9
    except (gdb.error, RuntimeError):
        return None


def selected_board():
    """(board, frame level) of the selected frame or the nearest firmware frame above it."""
    frame = gdb.selected_frame()
    level = 0
    while frame is not None:
        board = board_of_pc(frame.pc())
        if board is not None:
            return board, level
        frame = frame.older()
        level += 1
    return None, None


class RfkitPrefix(gdb.Command):
    """rfkit-sim commands: rfkit board, rfkit boards."""

    def __init__(self):
        super().__init__("rfkit", gdb.COMMAND_USER, gdb.COMPLETE_NONE, True)


class RfkitBoard(gdb.Command):
    """Which simulated board the selected frame runs in, and its board time."""

    def __init__(self):
        super().__init__("rfkit board", gdb.COMMAND_USER)

    def invoke(self, arg, from_tty):
        try:
            board, level = selected_board()
        except gdb.error:
            print("rfkit: no process is stopped")
            return
        if board is None:
            print("rfkit: the selected frame is not in a board's firmware, nor any frame above it")
            return
        copy = next((c for c in firmware_copies() if c[0] == board), None)
        t = board_time(copy[2]) if copy else None
        where = "" if level == 0 else " (frame #%d)" % level
        when = "" if t is None else ", board time %.6f s" % t
        print("board %s%s%s" % (board, where, when))


class RfkitBoards(gdb.Command):
    """Every board's firmware copy: name, board time, file."""

    def __init__(self):
        super().__init__("rfkit boards", gdb.COMMAND_USER)

    def invoke(self, arg, from_tty):
        copies = firmware_copies()
        if not copies:
            print("rfkit: no firmware copy loaded yet (the boards load when the scenario adds them)")
            return
        for board, path, objfile in copies:
            t = board_time(objfile)
            when = "time unknown" if t is None else "board time %.6f s" % t
            print("%-8s %s  %s" % (board, when, path))


try:
    from gdb.FrameDecorator import FrameDecorator

    class _Board(FrameDecorator):
        def __init__(self, fobj, board):
            super().__init__(fobj)
            self._board = board

        def function(self):
            name = super().function()
            if not isinstance(name, str):
                return name
            # "f(int)" -> "f": gdb prints the arguments after the name.
            if name.endswith(")") and "(" in name:
                name = name[: name.index("(")]
            return "%s [board %s]" % (name, self._board)

    class BoardFrameFilter:
        """Marks frames in a board's firmware copy with the board's name."""

        def __init__(self):
            self.name = "rfkit-board"
            self.priority = 100
            self.enabled = True
            gdb.frame_filters[self.name] = self

        def filter(self, frames):
            for f in frames:
                board = board_of_pc(f.inferior_frame().pc())
                yield _Board(f, board) if board else f

    BoardFrameFilter()
except ImportError:
    pass

RfkitPrefix()
RfkitBoard()
RfkitBoards()
