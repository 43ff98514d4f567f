#!/usr/bin/env python3
"""Writes the fuzz target's committed seeds into tests/fuzz/corpus, each from a readable plan.

The encoding is the one fuzz_target.cpp reads; run this after changing either.
"""
import os
import struct

EDGE_VALUES = [0, 1, 2, 3, 7, 8, 9, 15, 16, 24, -1, -7, -8, 0x7FFFFFFF, -2**31, 0x7FFFFFF8, -2**31 + 8,
               0x40000000, 0x10000, 0x10001, 0x2AAAAAAB, 0x55555555, 0x55555556, 0x55555558, -0x55555555,
               128, 255, 256, 257, -256, 65536 + 64, 0xFFFF]
INT_MAX, INT_MIN = 0x7FFFFFFF, -2**31
SETS = {"reference": 0, "mmx": 1, "sse2": 2, "avx2": 3}


def value(n):
    """One value: an edge value's index, a small number, or 0xF0 and four bytes."""
    if n in EDGE_VALUES:
        return [EDGE_VALUES.index(n)]
    if -8 <= n <= 199:
        return [n + len(EDGE_VALUES) + 8]
    return [0xF0] + list(struct.pack("<i", n))


def position(n, from_last_valid=False):
    return [1 if from_last_valid else 0] + value(n)


class Seed:
    """A plan of screens and steps, in the order the fuzz target reads them."""

    def __init__(self, instruction_set="mmx", buffers=1, stream_every_pass=False):
        self.instruction_set = SETS[instruction_set] | (0x80 if stream_every_pass else 0)
        self.buffers = buffers
        self.screens = []
        self.steps = []

    def screen(self, width, height, pixel_bytes=None, extra=0, buffer=0, offset=0, id=None, x=0, y=0,
               x_from_last=False, y_from_last=False, palette=0):
        """pixel_bytes None: 3 x width x height + extra."""
        claim = [1] + value(extra) if pixel_bytes is None else [0] + value(pixel_bytes)
        self.screens.append([buffer, offset] + value(width) + value(height) + claim +
                            value(len(self.screens) if id is None else id) +
                            position(x, x_from_last) + position(y, y_from_last) + [0xF8 if palette else 0])
        return self

    def _step(self, kind, screen, *arguments):
        self.steps.append([kind, 0xFF if screen is None else screen] + [b for a in arguments for b in a])
        return self

    def slot(self, screen, shift=0):
        """The slot argument that names a screen's id, or that id plus or minus 8."""
        count = len(self.screens)
        base = 64 * (shift // 8 + 1)
        return [next(k for k in range(base, base + 64) if k % count == screen)]

    def move(self, i, x, y, x_from_last=False, y_from_last=False):
        return self._step(0, i, position(x, x_from_last), position(y, y_from_last))

    def resize(self, i, width, height): return self._step(1, i, value(width), value(height))
    def palette(self, i, mode): return self._step(2, i, value(mode))
    def set(self, i): return self._step(3, i)
    def mod(self, enable, width, height): return self._step(5, 0, value(enable), value(width), value(height))
    def inc(self, i, r, g, b): return self._step(7, i, value(r), value(g), value(b))
    def dec(self, i, r, g, b): return self._step(8, i, value(r), value(g), value(b))
    def neg(self, i): return self._step(9, i, value(0))
    def add(self, i, s): return self._step(10, i, s)
    def sub(self, i, s): return self._step(11, i, s)
    def mix(self, i, s, rate): return self._step(12, i, s, value(rate))
    def abc(self, i, a, b, rate): return self._step(13, i, a, b, value(rate))
    def msk(self, i, p, m): return self._step(14, i, p, m)
    def ver(self): return self._step(15, 0)

    def any_slot(self, n):
        return [0xC0] + value(n)

    def set_all(self):
        for i in range(len(self.screens)):
            self.set(i)
        return self

    def every_operation(self, i, a, b):
        """The eight pixel operations on screen i, with slot arguments a and b."""
        return (self.inc(i, 10, 200, 255).dec(i, 1, 255, 7).neg(i).add(i, a).sub(i, b)
                .mix(i, a, 96).abc(i, a, b, 160).msk(i, a, b))

    def bytes(self):
        assert len(self.steps) <= 64, "the fuzz target reads at most 64 steps"
        head = [self.instruction_set, (len(self.screens) - 1) + 6 * (self.buffers - 1)]
        body = [b for s in self.screens for b in s]
        buffers = [b for n in range(self.buffers) for b in [3] + list(struct.pack("<I", 0x9E3779B9 * (n + 1) & 0xFFFFFFFF))]
        return bytes(head + body + buffers + [b for s in self.steps for b in s])


def seeds():
    # The record of the issue: 0x55555558 x 0x7FFFFFFF over a 24-byte buffer, whose
    # 3 x width x height passes 2^63; every operation must refuse it, whole and in region.
    wrap = Seed("mmx").screen(0x55555558, INT_MAX, pixel_bytes=24).screen(8, 1).set_all()
    yield "wrap-2-63-region-neg", Seed("mmx").screen(0x55555558, INT_MAX, pixel_bytes=24).set(0).mod(1, 8, 1).neg(0)
    yield "wrap-2-63-every-operation", wrap.mod(1, 8, 1).every_operation(0, wrap.slot(0), wrap.slot(1)) \
        .every_operation(1, wrap.slot(0), wrap.slot(0)).mod(0, 0, 0).every_operation(0, wrap.slot(0), wrap.slot(1))
    # Products that wrap 2^32: 3 x 0x55555556 is 2 modulo 2^32, 0x10000 squared is 0.
    for name, width, height in [("wrap-2-32-width", 0x55555556, 1), ("wrap-2-32-square", 0x10000, 0x10000),
                                ("max-square", INT_MAX, INT_MAX), ("wrap-2-31-width", 0x2AAAAAAB, 1)]:
        for instruction_set in ("reference", "avx2"):
            s = Seed(instruction_set).screen(width, height, pixel_bytes=24).screen(8, 1, extra=0).set_all()
            yield f"{name}-{instruction_set}", s.mod(1, 8, 1).every_operation(0, s.slot(1), s.slot(1)) \
                .every_operation(1, s.slot(0), s.slot(1)).mod(0, 0, 0).every_operation(0, s.slot(1), s.slot(1))
    # A claim larger than any buffer on records that stay inconsistent; resizes that would
    # make them consistent are not carried out.
    s = Seed("sse2").screen(-1, 4, pixel_bytes=INT_MAX).screen(INT_MIN, INT_MIN, pixel_bytes=INT_MIN) \
        .screen(8, 2, pixel_bytes=-8).set_all()
    yield "negative-sizes-and-claims", s.every_operation(0, s.slot(1), s.slot(2)).resize(0, 8, 1).resize(0, 0, 0) \
        .resize(2, 0, 0).every_operation(2, s.slot(0), s.slot(2)).mod(1, 8, 1).every_operation(0, s.slot(2), s.slot(2))
    # Every operation on whole screens that share one buffer at small offsets, each set.
    for instruction_set in SETS:
        s = Seed(instruction_set, buffers=2).screen(40, 3).screen(40, 3, offset=3).screen(40, 3, buffer=1, extra=9) \
            .screen(40, 3, offset=7, extra=-1).set_all()
        yield f"whole-shared-{instruction_set}", s.every_operation(0, s.slot(1), s.slot(2)) \
            .every_operation(1, s.slot(0), s.slot(1)).every_operation(2, s.slot(3), s.slot(0)).every_operation(3, s.slot(2), s.slot(2))
    # Region mode on screens 8 and 7 pixels wide, anchors on the last valid column and row
    # and one past them, a partial block at the right edge, and a rectangle far larger
    # than every screen.
    for instruction_set in SETS:
        s = Seed(instruction_set).screen(8, 3, x=0, y=0, y_from_last=True).screen(7, 3, offset=5) \
            .screen(21, 4, offset=2, x=4, extra=5).screen(64, 6, offset=11, x=3, y=1)
        s.set_all().mod(1, 0x7FFFFFF8, INT_MAX)
        s.every_operation(0, s.slot(2), s.slot(3)).every_operation(2, s.slot(0), s.slot(3)).neg(1).add(0, s.slot(1))
        s.move(3, 1, 0, x_from_last=True).neg(3).set(3).add(2, s.slot(3))
        s.move(3, 0, 1, y_from_last=True).neg(3).set(3).add(2, s.slot(3))
        s.move(3, 0, 0, x_from_last=True, y_from_last=True).set(3).every_operation(3, s.slot(3), s.slot(2))
        s.mod(1, 16, 2).every_operation(3, s.slot(3), s.slot(0)).every_operation(2, s.slot(2), s.slot(3))
        yield f"region-edges-{instruction_set}", s
    # Long rows for the wide kernels, and a destination that is its own source shifted by
    # one row, which needs the in-order pass.
    for instruction_set in ("sse2", "avx2"):
        s = Seed(instruction_set).screen(64, 8).screen(64, 8, offset=3, x=0, y=1).set_all().move(0, 0, 1)
        yield f"long-rows-{instruction_set}", s.every_operation(0, s.slot(0), s.slot(1)).mod(1, 64, 8) \
            .every_operation(0, s.slot(0), s.slot(1)).every_operation(1, s.slot(0), s.slot(1))
    # Rows either side of the wide kernels' 256 bytes, with every pass streaming its
    # stores past the cache: whole screens and regions, at destinations 0 to 7 bytes in.
    for instruction_set in ("sse2", "avx2"):
        s = Seed(instruction_set, buffers=3, stream_every_pass=True).screen(88, 3).screen(88, 3, buffer=1, offset=5) \
            .screen(96, 2, buffer=2, offset=3)
        s.set_all().every_operation(0, s.slot(0), s.slot(0)).every_operation(1, s.slot(1), s.slot(1))
        s.mod(1, 96, 3).every_operation(0, s.slot(1), s.slot(2)).every_operation(2, s.slot(0), s.slot(1))
        yield f"streaming-long-rows-{instruction_set}", s
    # Sizes of 0, buffers longer than the image, and sources one byte short of the pass.
    s = Seed("mmx", buffers=2).screen(0, 0, pixel_bytes=0).screen(0, 5, extra=8).screen(5, 0, extra=17) \
        .screen(16, 2, buffer=1, extra=4).screen(16, 2, buffer=1, offset=1, extra=-1).screen(16, 2, buffer=1, extra=3).set_all()
    yield "zero-sizes-and-short-sources", s.every_operation(0, s.slot(1), s.slot(2)).every_operation(3, s.slot(4), s.slot(5)) \
        .every_operation(3, s.slot(5), s.slot(5)).every_operation(5, s.slot(3), s.slot(3))
    # The host resizes a registered source beyond its buffer and back, and moves it.
    s = Seed("avx2").screen(16, 4).screen(16, 4, offset=1).set_all()
    yield "resize-registered", s.resize(1, 16, 5).add(0, s.slot(1)).mod(1, 8, 2).add(0, s.slot(1)).resize(1, 16, 4) \
        .add(0, s.slot(1)).move(1, 8, 3).set(1).mix(0, s.slot(1), 128).resize(1, 7, 4).mix(0, s.slot(1), 128) \
        .mod(0, 0, 0).resize(1, 16, 4).abc(0, s.slot(1), s.slot(0), 64)
    # Slots: ids 8 apart share one, a palette screen frees its slot, null destinations,
    # slot and rate arguments at the extremes, and every refusal of the region setting.
    s = Seed("reference").screen(16, 2, id=2).screen(16, 2, offset=2, id=10).screen(16, 2, offset=4, id=-6, palette=1)
    s.set_all().set(None).add(0, s.slot(0)).palette(2, 0).add(0, s.slot(2)).set(2).palette(2, -1).add(0, s.slot(2))
    s.add(None, s.slot(0)).neg(None).add(1, s.any_slot(INT_MIN)).sub(1, s.any_slot(INT_MAX)).ver()
    for rate in (0, 1, 128, 255, 256, 257, -256, 65536 + 64, INT_MIN, INT_MAX):
        s.mix(0, s.slot(1), rate).abc(1, s.slot(0), s.slot(1), rate)
    for enable, width, height in ((1, 12, 1), (1, 0, 1), (1, -8, 1), (1, 8, 0), (1, 8, -1), (INT_MIN, 8, 1),
                                  (1, INT_MIN, INT_MAX), (1, 0x7FFFFFF8, INT_MAX), (0, 12, -3)):
        s.mod(enable, width, height).neg(0).add(1, s.slot(0))
    yield "slots-rates-and-settings", s


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, seed in seeds():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(seed.bytes())


if __name__ == "__main__":
    main()
