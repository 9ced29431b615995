#!/usr/bin/python3
"""GEOS's unary_union (through shapely) on the squares of bench_union_sort:
a row of N squares of side 2 at x = 0, 1, 2, ... and clustered squares
(cells 10 apart, each holding four overlapping squares of side 3 at offsets
0 and 1.5). Prints one line per case: name, N, best time of the runs in ms.

Usage: geos_union.py [row|clustered] N [runs]"""

import sys
import time

from shapely.geometry import box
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


def main():
    kind, n = sys.argv[1], int(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    squares = row(n) if kind == "row" else clustered(n)
    best = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        result = unary_union(squares)
        best = min(best, time.perf_counter() - start)
    parts = len(getattr(result, "geoms", [result]))
    print(f"{kind} N={n} parts={parts} best_ms={best * 1e3:.2f}")


if __name__ == "__main__":
    main()
