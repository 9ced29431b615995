#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/<case>).

Each seed is one named case in the byte format documented at the top of its
target; the cases follow the fixtures of the tests and the edge cases of the
functions. Run it again after changing a format: python3 fuzz/make_corpus.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(bytes(data))


# --- drawings -------------------------------------------------------------
# Coordinates on the grid: value v is the byte 40 + 4 v (v from -10 to 49.75).
def g(v):
    b = int(round(40 + 4 * v))
    assert 0 <= b < 240, v
    return b


NAN, INF, NINF, E15 = 240, 241, 242, 243

A, B, BOTH, DERIVED = 0, 1, 2, 3


def poly(points, closed=True, group=A, bulges=None, mapped=False, erased=False, twice=False):
    h = (1 if closed else 0) | (group << 1) | (8 if bulges else 0) | (16 if mapped else 0)
    h |= (32 if erased else 0) | (64 if twice else 0)
    out = [h, len(points)]
    for i, p in enumerate(points):
        out += [p[0] if isinstance(p[0], int) and p[0] >= 240 else g(p[0]),
                p[1] if isinstance(p[1], int) and p[1] >= 240 else g(p[1])]
        if bulges:
            out.append(bulges[i])
    return out


def square(x, y, s):
    return [(x, y), (x + s, y), (x + s, y + s), (x, y + s)]


def drawing(code, polylines, percent=0, offset=0, scale=0):
    data = [code, percent, offset, scale]
    for p in polylines:
        data += p
    return data


two_squares = [poly(square(0, 0, 10)), poly(square(5, 5, 10), group=B)]
for code, name in [(1, "trim2"), (2, "trim3"), (4, "trim5"), (5, "trim6")]:
    write("drawings", name + "_overlapping_squares", drawing(code, two_squares))
write("drawings", "trim2_line_across_cutter",
      drawing(1, [poly([(-5, 3), (25, 3), (25, 12)], closed=False), poly(square(5, 0, 10), group=B)]))
write("drawings", "trim3_cutter_inside_area_mapped",
      drawing(2, [poly(square(0, 0, 20), mapped=True), poly(square(5, 5, 5), group=B)]))
write("drawings", "sel2_quarter", drawing(7, two_squares, percent=3))
write("drawings", "sel3_half", drawing(8, two_squares, percent=4))
write("drawings", "sel3_no_percent", drawing(8, two_squares, percent=255))
write("drawings", "sel2_nan_percent", drawing(7, two_squares, percent=11))
write("drawings", "union_overlap_and_apart",
      drawing(0, [poly(square(0, 0, 10)), poly(square(5, 5, 10)), poly(square(30, 30, 5))]))
write("drawings", "union_hole_ring",
      drawing(0, [poly([(0, 0), (30, 0), (30, 10), (0, 10)]), poly([(0, 20), (30, 20), (30, 30), (0, 30)]),
                  poly([(0, 0), (10, 0), (10, 30), (0, 30)]), poly([(20, 0), (30, 0), (30, 30), (20, 30)])]))
write("drawings", "sort_nested_three_levels",
      drawing(6, [poly(square(0, 0, 40)), poly(square(5, 5, 30)), poly(square(10, 10, 5)),
                  poly(square(-5, 40, 2), group=DERIVED)]))
write("drawings", "sort_nan_vertex", drawing(6, [poly([(0, 0), (10, 0), (NAN, 5), (0, 10)]), poly(square(2, 2, 2))]))
write("drawings", "split_one_line_across",
      drawing(3, [poly(square(0, 0, 10), mapped=True), poly([(-2, 5), (12, 5)], closed=False, group=B)]))
write("drawings", "split_two_crossing_lines",
      drawing(3, [poly(square(0, 0, 10)), poly([(-2, 5), (12, 5)], closed=False, group=B),
                  poly([(5, -2), (5, 12)], closed=False, group=B)]))
write("drawings", "split_closed_island",
      drawing(3, [poly(square(0, 0, 10)), poly(square(3, 3, 4), group=B)]))
write("drawings", "split_line_inside_dangling",
      drawing(3, [poly(square(0, 0, 10)), poly([(2, 5), (8, 5)], closed=False, group=B)]))
write("drawings", "split_line_touching_corner",
      drawing(3, [poly(square(0, 0, 10)), poly([(10, 10), (15, 15)], closed=False, group=B)]))
write("drawings", "split_closed_crossing_boundary",
      drawing(3, [poly(square(0, 0, 10)), poly(square(5, 5, 10), group=B)]))
write("drawings", "split_line_end_short_of_boundary",
      drawing(3, [poly(square(0, 0, 10)), poly([(-2, 5), (9.75, 5)], closed=False, group=B),
                  poly([(5, 5), (5, 12)], closed=False, group=B)]))
# Split linework with structure: islands bridged from the corner where the
# trace starts, loops hanging on one node, a line along an edge a hair off.
HAIR5 = 248  # 5 + 1e-7
write("drawings", "split_island_bridged_from_start_corner",
      drawing(3, [poly(square(0, 0, 10)), poly([(4, 4), (6, 4), (5, 6)], group=B),
                  poly([(0, 0), (4, 4)], closed=False, group=B)]))
write("drawings", "split_island_bridged_from_inner_start",
      drawing(3, [poly(square(0, 0, 10)), poly([(6, 6), (8, 6), (7, 8)], group=B),
                  poly([(5, 5), (6, 6)], closed=False, group=B), poly([(0, 5), (10, 5)], closed=False, group=B),
                  poly([(5, 0), (5, 10)], closed=False, group=B)]))
write("drawings", "split_loop_on_a_vertex",
      drawing(3, [poly(square(0, 0, 10)), poly([(10, 10), (6, 4), (4, 5), (10, 10)], closed=False, group=B)]))
write("drawings", "split_loop_on_a_chord",
      drawing(3, [poly(square(0, 0, 10)), poly([(0, 5), (10, 5)], closed=False, group=B),
                  poly([(5, 5), (4, 8), (6, 8), (5, 5)], closed=False, group=B)]))
write("drawings", "split_self_crossing_loop_behind_a_bridge",
      drawing(3, [poly(square(0, 0, 10)),
                  poly([(10, 0), (0, 3), (6.25, 7), (4.25, 2.5), (7, 5.25), (2.5, 7), (5.25, 3)], closed=False,
                       group=B)]))
write("drawings", "split_line_along_an_edge_a_hair_off",
      drawing(3, [poly(square(0, 0, 5)), poly([(5, 0), (HAIR5, 5)], closed=False, group=B),
                  poly([(-1, 2.5), (6, 2.5)], closed=False, group=B)]))
write("drawings", "split_far_from_origin",
      drawing(3, [poly(square(0, 0, 10)), poly([(-2, 5), (12, 5)], closed=False, group=B)], offset=6))
write("drawings", "trim2_far_from_origin", drawing(1, two_squares, offset=6))
write("drawings", "trim2_small_scale", drawing(1, two_squares, scale=2))
write("drawings", "trim2_bow_tie_area",
      drawing(1, [poly([(0, 0), (10, 10), (10, 0), (0, 10)]), poly(square(5, 5, 10), group=B)]))
write("drawings", "trim3_nan_and_inf",
      drawing(2, [poly([(0, 0), (10, 0), (NAN, 5), (10, 10)]), poly([(-1, 1), (INF, 1)], closed=False),
                  poly(square(0, 0, 5), group=B)]))
write("drawings", "trim2_one_and_two_vertices",
      drawing(1, [poly([(1, 1)]), poly([(1, 1), (9, 9)]), poly([(1, 1)], closed=False), poly([], closed=False),
                  poly(square(0, 0, 5), group=B)]))
write("drawings", "trim2_repeated_collinear_spike",
      drawing(1, [poly([(1, 1), (1, 1), (4, 1), (8, 1), (8, 8), (1, 8), (1, 8)]),
                  poly([(0, 0), (10, 0), (10, 10), (5, 10), (5, 20), (5, 10)]), poly(square(3, 3, 10), group=B)]))
write("drawings", "trim2_zero_length_edges_line",
      drawing(1, [poly([(0, 0), (0, 0), (5, 0), (5, 0), (5, 5)], closed=False), poly(square(2, -2, 4), group=B)]))
write("drawings", "trim2_bulges",
      drawing(1, [poly(square(0, 0, 10), bulges=[2, 3, 0, 6]), poly(square(5, 5, 10), group=B)]))
write("drawings", "trim2_erased_twice_derived",
      drawing(1, [poly(square(0, 0, 10), erased=True), poly(square(1, 1, 8), twice=True),
                  poly(square(2, 2, 3), group=DERIVED), poly(square(5, 5, 10), group=B)]))
write("drawings", "trim2_area_in_both_groups",
      drawing(1, [poly(square(0, 0, 10), group=BOTH), poly(square(5, 5, 10), group=B)]))
write("drawings", "union_huge", drawing(0, [poly([(0, 0), (E15, 0), (E15, E15), (0, E15)]), poly(square(0, 0, 5))]))

# --- chains ---------------------------------------------------------------
OPEN, CLOSE, NAME, OBJECT, UNKNOWN, FOREIGN, REAL, RAW, OTHER = 0, 3, 6, 10, 11, 12, 13, 14, 15


def chain(code, nodes):
    return [code] + nodes


write("chains", "trim2_two_groups", chain(1, [OPEN, NAME, 0, NAME, 1, CLOSE, OPEN, NAME, 3, CLOSE]))
write("chains", "sel2_with_percent", chain(7, [OPEN, NAME, 0, CLOSE, OPEN, NAME, 1, CLOSE, REAL, 2]))
write("chains", "sel3_percent_first", chain(8, [REAL, 3, OPEN, NAME, 0, CLOSE, OPEN, NAME, 1, CLOSE]))
write("chains", "union_one_group", chain(0, [OPEN, NAME, 0, NAME, 1, NAME, 6, CLOSE]))
write("chains", "sort_with_other_classes", chain(6, [OPEN, NAME, 14, NAME, 15, NAME, 16, NAME, 17, CLOSE]))
write("chains", "split_lines", chain(3, [OPEN, NAME, 0, CLOSE, OPEN, NAME, 2, NAME, 13, CLOSE]))
write("chains", "no_arguments", chain(2, []))
write("chains", "nonexistent_code", chain(9, [OPEN, NAME, 0, CLOSE]))
write("chains", "missing_close", chain(1, [OPEN, NAME, 0, OPEN, NAME, 1]))
write("chains", "stray_close", chain(1, [CLOSE, OPEN, NAME, 0, CLOSE, CLOSE, OPEN, NAME, 1, CLOSE]))
write("chains", "unknown_and_foreign_names", chain(1, [OPEN, UNKNOWN, 3, FOREIGN, 0, CLOSE, OPEN, UNKNOWN, 200, CLOSE]))
write("chains", "raw_real_nan", chain(7, [OPEN, NAME, 0, CLOSE, OPEN, NAME, 1, CLOSE, RAW] + list(struct.pack("<d", float("nan")))))
write("chains", "other_nodes", chain(5, [OPEN, OTHER, 2, OTHER, 5, OTHER, 8, OTHER, 20, CLOSE, OPEN, NAME, 1, CLOSE]))
write("chains", "deep_nesting", chain(4, [OPEN] * 300 + [NAME, 0] + [CLOSE] * 300))
write("chains", "block_records_and_dictionaries", chain(1, [OPEN, OBJECT, 0, OBJECT, 1, OBJECT, 2, CLOSE, OPEN, NAME, 1, CLOSE]))
write("chains", "three_groups", chain(2, [OPEN, NAME, 0, CLOSE, OPEN, NAME, 1, CLOSE, OPEN, NAME, 2, CLOSE]))

# --- engine ---------------------------------------------------------------
# Ends: a grid point is [100, x, y] with the coordinate (b - 64) * 0.25, so
# value v is the byte 64 + 4 v; [64, k] is exactly end k; [e, k] with e < 64
# is end k moved by ((e & 7) - 3.5, (e >> 3) - 3.5) steps of 0.0003.


def e(v):
    b = int(round(64 + 4 * v))
    assert 0 <= b < 256, v
    return b


def pt(x, y):
    return [100, e(x), e(y)]


def same(k):
    return [64, k]


def near(k, dx, dy):
    return [(dx + 3) | ((dy + 3) << 3), k]  # dx, dy in -3 .. 4 half-steps around -0.5


def segs(offset, ends):
    data = [offset]
    for end in ends:
        data += end
    return data


sq = [pt(0, 0), pt(10, 0), same(1), pt(10, 10), same(3), pt(0, 10), same(5), same(0)]
write("engine", "square_crossed_twice", segs(0, sq + [pt(-2, 5), pt(12, 5), pt(5, -2), pt(5, 12)]))
write("engine", "square_line_ends_short", segs(0, sq + [pt(5, 5), near(3, 1, 0), pt(0, 5), near(8, 0, 0)]))
write("engine", "gap_cluster", segs(0, [pt(0, 0), pt(5, 0), near(1, 1, 1), pt(5, 5), near(1, -1, 2), pt(10, 0),
                                        near(1, 0, -2), pt(5, -5)]))
write("engine", "t_junction_and_overlap", segs(0, [pt(0, 0), pt(10, 0), pt(5, 0), pt(5, 5), pt(2, 0), pt(8, 0)]))
write("engine", "zero_length_and_nan", segs(0, [pt(1, 1), pt(1, 1), [248, e(2)], pt(3, 3), pt(0, 0), pt(4, 4)]))
write("engine", "far_from_origin", segs(2, sq + [pt(-2, 5), pt(12, 5)]))
