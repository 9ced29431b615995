#!/usr/bin/python3
"""GEOS's unary_union (through shapely) on the layouts of bench_union_sort:
  row        N squares of side 2 at x = 0, 1, 2, ...
  clustered  cells 10 apart, each holding four overlapping squares of side 3
             at offsets 0 and 1.5
  lshapes    N nested L shapes (bars 2 wide, corners on the diagonal 1 apart)
  strips     N strips 10 N long and 1 wide, 0.45 apart, turned by 45 degrees
  frames     N/2 nested square frames 1.5 wide, each of two L-shaped halves
  circle     a circle of N vertices and N squares of side 3 on its vertices
  bigsquare  a square of side N with N unit squares centred on its outline
Prints one line per case: name, N, parts, best CPU time of the runs in ms
(CPU time, as Google Benchmark's CPU column: steadier on a busy machine).

Usage: geos_union.py KIND N [runs]"""

import math
import sys
import time

from shapely.geometry import Polygon, box
from shapely.ops import unary_union


def row(n):
    return [box(i, 0, i + 2, 2) for i in range(n)]


def clustered(n):
    cells = n // 4
    columns = max(1, int(cells ** 0.5 + 0.999999))
    squares = []
    for c in range(cells):
        x, y = 10.0 * (c % columns), 10.0 * (c // columns)
        for dx, dy in ((0, 0), (1.5, 0), (0, 1.5), (1.5, 1.5)):
            squares.append(box(x + dx, y + dy, x + dx + 3, y + dy + 3))
    return squares


def lshapes(n):
    s = n + 10.0
    return [Polygon([(k, k), (s, k), (s, k + 2), (k + 2, k + 2), (k + 2, s), (k, s)]) for k in range(n)]


def strips(n):
    c = math.sqrt(0.5)

    def turned(x, y):
        return (c * (x - y), c * (x + y))

    out = []
    for k in range(n):
        y, length = 0.45 * k, 10.0 * n
        out.append(Polygon([turned(0, y), turned(length, y), turned(length, y + 1), turned(0, y + 1)]))
    return out


def frames(n):
    w = 1.5
    out = []
    for k in range(n // 2):
        r = 2.0 + k
        out.append(Polygon([(-r, -r), (r, -r), (r, -r + w), (-r + w, -r + w), (-r + w, r), (-r, r)]))
        out.append(Polygon([(r, -r + w), (r, r), (-r + w, r), (-r + w, r - w), (r - w, r - w), (r - w, -r + w)]))
    return out


def circle(n):
    radius = n / math.pi
    ring, out = [], []
    for k in range(n):
        a = 2 * math.pi * k / n
        x, y = radius * math.cos(a), radius * math.sin(a)
        ring.append((x, y))
        out.append(box(x - 1.5, y - 1.5, x + 1.5, y + 1.5))
    out.append(Polygon(ring))
    return out


def bigsquare(n):
    side = float(n)
    out = [box(0, 0, side, side)]
    for k in range(n):
        t = 4.0 * k + 2.0
        edge = int(t / side)
        u = t - edge * side
        x = (u, side, side - u, 0.0)[edge]
        y = (0.0, u, side, side - u)[edge]
        out.append(box(x - 0.5, y - 0.5, x + 0.5, y + 0.5))
    return out


KINDS = {"row": row, "clustered": clustered, "lshapes": lshapes, "strips": strips, "frames": frames,
         "circle": circle, "bigsquare": bigsquare}


def main():
    kind, n = sys.argv[1], int(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    areas = KINDS[kind](n)
    best = float("inf")
    for _ in range(runs):
        start = time.process_time()
        result = unary_union(areas)
        best = min(best, time.process_time() - start)
    parts = len(getattr(result, "geoms", [result]))
    print(f"{kind} N={n} parts={parts} best_ms={best * 1e3:.2f}")


if __name__ == "__main__":
    main()
