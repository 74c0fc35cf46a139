#!/usr/bin/env python3
"""Calling pointside from Python through ctypes (standard library only).

    python3 library_example.py [PATH/TO/libpointside.so.1]

Prints what "mertol.sol" would hold after a run, or the run's report.
"""
import ctypes
import sys

RESULT_ROOM, REPORT_ROOM, CLASS_ROOM, MESSAGE_ROOM = 128, 256, 32, 128
UNTOUCHED, EMPTY, WRITTEN = 0, 1, 2


class Outcome(ctypes.Structure):
    """struct pointside_outcome of pointside.h."""

    _fields_ = [
        ("status", ctypes.c_int),
        ("address", ctypes.c_ulong),
        ("result_state", ctypes.c_int),
        ("result_size", ctypes.c_size_t),
        ("result", ctypes.c_char * RESULT_ROOM),
        ("report_size", ctypes.c_size_t),
        ("report", ctypes.c_char * REPORT_ROOM),
        ("error_class", ctypes.c_char * CLASS_ROOM),
        ("message", ctypes.c_char * MESSAGE_ROOM),
    ]


def load(path):
    lib = ctypes.CDLL(path)
    lib.pointside_compute.argtypes = [
        ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t, ctypes.POINTER(Outcome)]
    lib.pointside_compute.restype = ctypes.c_int
    lib.pointside_version.restype = ctypes.c_char_p
    return lib


def compute(lib, polygon, original):
    """The outcome of a run on these file contents (None: no such file)."""
    outcome = Outcome()
    lib.pointside_compute(polygon, len(polygon or b""), original, len(original or b""), ctypes.byref(outcome))
    return outcome


def main():
    lib = load(sys.argv[1] if len(sys.argv) > 1 else "libpointside.so.1")
    print("pointside", lib.pointside_version().decode())
    ok = compute(lib, b"0 -1 0 1", b"0 0 1 0")
    line = bytes(ok.result[:ok.result_size])
    print("mertol.sol:", line.decode().rstrip("\r\n"))
    missing = compute(lib, None, b"0 0 1 0")
    print(f"failed at {missing.address:08X}: {missing.error_class.decode()}: {missing.message.decode()}")
    report = bytes(missing.report[:missing.report_size])
    expected = (b"Exception EInOutError in module pointside at 00010003.\r\n"
                b"File not found.\r\n\r\n")
    if line != b"1.000 -1.000\r\n" or ok.result_state != WRITTEN or report != expected \
            or missing.result_state != UNTOUCHED:
        print("unexpected outcome", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
