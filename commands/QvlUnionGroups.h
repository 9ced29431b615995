// The groups of overlapping areas of one union, found before any area is
// merged, and the balanced union that merges a group.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "QvlUnion.h"

using QvlMultiPolygon = bg::model::multi_polygon<QvlPolygon>;

// Pairs of slots whose areas are known to overlap (AreasOverlap), the
// smaller slot in the high 32 bits.
class CQvlOverlapPairs
{
public:
    void Add(std::size_t a, std::size_t b) { m_pairs.insert(Key(a, b)); }
    bool Has(std::size_t a, std::size_t b) const { return m_pairs.count(Key(a, b)) != 0; }

private:
    static std::uint64_t Key(std::size_t a, std::size_t b)
    {
        return (static_cast<std::uint64_t>(std::min(a, b)) << 32) | static_cast<std::uint64_t>(std::max(a, b));
    }
    std::unordered_set<std::uint64_t> m_pairs;
};

// The shape of a growing group held as the areas merged into it, not as
// their union: the shape is the point set of their union. It answers the
// tests that the growth loop puts to the grown shape from the merged areas
// near the area tested, so that a test costs what the neighbourhood holds,
// not what the whole shape holds.
class CQvlGroupShape
{
public:
    // What the growth loop asks of an area against the shape.
    struct Relation
    {
        bool overlaps = false; // AreasOverlap(shape, area)
        bool equals = false;   // the same point set
        bool coveredAndLinked = false; // within the shape, overlapping a merged area
    };

    // `known`, when given, holds pairs of areas known to overlap.
    explicit CQvlGroupShape(const QvlUnionAreaIndex& areas, const CQvlOverlapPairs* known = nullptr);
    void Add(std::size_t slot);
    // The merged areas' slots, in the order in which they were added.
    const std::vector<std::size_t>& Slots() const { return m_slots; }
    const QvlBox& Box() const { return m_box; }
    // True when `box` meets the shape (bg::intersects of box and shape).
    bool Meets(const QvlBox& box) const;
    Relation Relate(std::size_t slot) const;

private:
    std::vector<std::size_t> Near(const QvlBox& box) const;
    QvlMultiPolygon NearPart(const std::vector<std::size_t>& near) const;
    bool WithinArea(const QvlPolygon& area, const QvlBox& areaBox) const;

    const QvlUnionAreaIndex& m_areas;
    const CQvlOverlapPairs* m_known;
    std::vector<std::size_t> m_slots;
    QvlBoxIndex m_index; // envelopes, positions in m_slots
    QvlBox m_box;
};

// The areas still in the index that an area reaches through chains of
// overlapping areas (AreasOverlap), found with an index over all valid areas
// that nothing is removed from.
class CQvlOverlapGroups
{
public:
    explicit CQvlOverlapGroups(const QvlUnionAreaIndex& areas);
    // True when at most `limit` areas (the one in `slot` among them) are
    // reached from `slot` through chains of meeting envelopes among the
    // slots whose `gone` flag is 0: then its group holds at most `limit`.
    bool AtMost(std::size_t slot, std::size_t limit, const std::vector<char>& gone);
    // The group of `slot` among the slots whose `gone` flag is 0: `slot`
    // first, then in the order in which they are reached.
    std::vector<std::size_t> Group(std::size_t slot, const std::vector<char>& gone);
    // The overlapping pairs that Group has met so far.
    const CQvlOverlapPairs& Overlapping() const { return m_overlapping; }

private:
    const QvlUnionAreaIndex& m_areas;
    QvlBoxIndex m_all;
    std::vector<unsigned> m_mark; // m_epoch: in the group being found
    unsigned m_epoch = 0;
    CQvlOverlapPairs m_overlapping;
};

// Takes one seed through the growth loop's passes with the shape held as a
// CQvlGroupShape: the same hits in the same order, the same areas merged or
// taken out in the same passes, the same removals from the index, on the
// assumption that every union passes its check. The merged slots (the seed
// first) go to `merged`, every slot taken out of the index to `removed`.
// Returns true when an area was merged. `known`, when given, holds pairs of
// areas known to overlap, which then need no test of their own.
bool ReplaySeed(QvlUnionAreaIndex& areas, const QvlBoxValue& seed, std::vector<std::size_t>& merged,
                std::vector<std::size_t>& removed, const CQvlOverlapPairs* known = nullptr);

// The union of the areas in `slots` by a balanced merge of areas near each
// other, each union checked like the growth loop's (its area equals the
// operands' areas less their common area, within UnionAreaTolerance; a much
// smaller operand's vertices must lie in it). True with the single outline
// when every union passes and the whole is one polygon; false otherwise.
bool BalancedUnion(const QvlUnionAreaIndex& areas, const std::vector<std::size_t>& slots, QvlPolygon& outline);
