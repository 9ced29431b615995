// Element-list clean-up: list operations and point-matching passes.
#include <algorithm>
#include <cmath>
#include <limits>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "QvlCleanup.h"
#include "QvlFaultInjector.h"
#include "QvlIntersectionRecord.h"
#include "test_element_util.h"

using qvltest::DebugCapture;
using qvltest::Line;
using qvltest::OwnedList;
using qvltest::Point;

namespace
{

// Quiet NaN placed in one coordinate to build elements that EraseInvalidElements drops, and a line
// whose length is not a number, which the EraseTinyElements test expects to be kept.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// An element described in a table: a line (x1, y1, x2, y2) or a point (x, y).
struct Item
{
    // Make builds a point for 'P'; any other character builds a line.
    char kind; // 'L' or 'P'
    // A line uses all four values; a point reads only c[0] and c[1], and the rest, zero-filled by
    // aggregate initialisation, are ignored.
    double c[4];
};

// The element comes back as a raw pointer; Fill hands it straight to the OwnedList, so no table
// element is left outside a list.
CQvlElement* Make(const Item& item)
{
    return item.kind == 'P' ? Point(item.c[0], item.c[1]) : Line(item.c[0], item.c[1], item.c[2], item.c[3]);
}

// Builds the list from the items and returns each item's element id.
std::vector<int> Fill(OwnedList& owned, const std::vector<Item>& items)
{
    // ids[k] is taken from the k-th item before any pass runs, so it still names that item after a
    // pass has reordered, erased or replaced elements.
    std::vector<int> ids;
    for (const Item& item : items)
    {
        owned.list.push_back(Make(item));
        // The id is read from the list's back right after the push, which is the element just
        // made.
        ids.push_back(owned.list.back()->m_id);
    }
    return ids;
}

// The ids of the items with the given indices, in that order.
std::vector<int> Pick(const std::vector<int>& ids, const std::vector<int>& indices)
{
    // indices are positions in ids and are not range-checked; their order is the expected list
    // order, e.g. Pick(ids, {1, 3}) expects the second item then the fourth.
    std::vector<int> picked;
    for (int i : indices)
        picked.push_back(ids[static_cast<std::size_t>(i)]);
    return picked;
}

// The default 1e-12 suits coordinates near the origin; callers pass 0 to demand an exact point and
// 1e-9 where coordinates lie far from the origin.
void ExpectNearPoint(const AcGePoint2d& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// ---------------------------------------------------------------------------
// Simple list operations

TEST(CleanupLists, EmptyListResults)
{
    // Every pass on an empty list: some report a status, others a count of zero, and none adds
    // anything to the other list or the set.
    QvlElementList empty;
    QvlElementList other;
    QvlCoincidenceSet set;
    EXPECT_EQ(EraseInvalidElements(empty), kStatusEmpty);
    // EraseTinyElements returns a count, so on an empty list the status kStatusEmpty arrives cast
    // to that unsigned type.
    EXPECT_EQ(EraseTinyElements(empty), static_cast<std::uint64_t>(kStatusEmpty));
    EXPECT_EQ(MoveElementsOfType(empty, kElementPoint, other), kStatusEmpty);
    EXPECT_EQ(EraseDuplicateElements(empty, kTolMerge), 0u);
    EXPECT_EQ(FindCoincidentEndPoints(empty, kTolPoint, set), 0u);
    EXPECT_EQ(CollapseTinyElements(empty), 0u);
    EXPECT_EQ(EraseRedundantPointElements(empty), kStatusDone);
    EXPECT_EQ(DeleteAllElements(empty), kStatusDone);
    EXPECT_TRUE(set.empty());
    EXPECT_TRUE(other.empty());
}

TEST(CleanupLists, EraseInvalidElementsKeepsTheOrderOfTheRest)
{
    OwnedList owned;
    // Items 0 and 4 carry a NaN and item 2 an infinite coordinate; the two finite items survive in
    // their original order.
    const std::vector<int> ids = Fill(owned, {{'L', {kNaN, 0, 1, 1}},
                                              {'L', {0, 0, 1, 1}},
                                              {'P', {1, std::numeric_limits<double>::infinity()}},
                                              {'P', {2, 2}},
                                              {'L', {0, 0, 1, kNaN}}});
    EXPECT_EQ(EraseInvalidElements(owned.list), kStatusDone);
    EXPECT_EQ(owned.Ids(), Pick(ids, {1, 3}));
}

TEST(CleanupLists, EraseTinyElementsByLength)
{
    OwnedList owned;
    const std::vector<int> ids = Fill(owned, {{'L', {0, 0, 1e-6, 0}},   // exactly kTolPoint: erased
                                              {'L', {0, 0, 1.1e-6, 0}}, // kept
                                              {'P', {3, 3}},            // point elements never
                                              {'L', {4, 4, 4, 4}},      // zero length
                                              {'L', {kNaN, 0, 1, 0}},   // length not a number: kept
                                              {'L', {0, 0, 0, 5}}});
    // The lines exactly 1e-6 long and of zero length are erased: 2. The 1.1e-6 line, the point,
    // the NaN line and the long line stay.
    EXPECT_EQ(EraseTinyElements(owned.list), 2u);
    EXPECT_EQ(owned.Ids(), Pick(ids, {1, 2, 4, 5}));
    // A second run finds nothing more to erase.
    EXPECT_EQ(EraseTinyElements(owned.list), 0u);
}

TEST(CleanupLists, MoveElementsOfTypeAppendsInOrderAfterTheDestination)
{
    OwnedList source;
    OwnedList destination;
    // Points sit at positions 0 and 2 of the source; lines at 1 and 3.
    const std::vector<int> ids = Fill(source, {{'P', {0, 0}}, {'L', {0, 0, 1, 0}}, {'P', {1, 1}}, {'L', {0, 0, 0, 1}}});
    const std::vector<int> held = Fill(destination, {{'L', {5, 5, 6, 6}}});
    const CQvlElement* firstPoint = source.list.front();
    // The points go after the element the destination already held, in source order: held, ids[0],
    // ids[2].
    EXPECT_EQ(MoveElementsOfType(source.list, kElementPoint, destination.list), kStatusDone);
    EXPECT_EQ(source.Ids(), Pick(ids, {1, 3}));
    EXPECT_EQ(destination.Ids(), (std::vector<int>{held[0], ids[0], ids[2]}));
    // The element at position 1 of the destination is the very pointer that was first in the
    // source, so elements are moved, not copied.
    EXPECT_EQ(*std::next(destination.list.begin()), firstPoint); // moved, not copied

    // Within one list: the elements of the type go to its end.
    EXPECT_EQ(MoveElementsOfType(destination.list, kElementLine, destination.list), kStatusDone);
    // With source and destination the same list, the line held[0] is moved to the end behind the
    // two points, which keep their order.
    EXPECT_EQ(destination.Ids(), (std::vector<int>{ids[0], ids[2], held[0]}));
}

// ---------------------------------------------------------------------------
// Collapse of short lines into point elements

TEST(CollapseTinyElements, PointsMadeByLength)
{
    // length is the line's length along +x; xs lists, in list order, the x of each point element
    // the collapse leaves in its place.
    struct Case
    {
        double length;
        std::vector<double> xs; // positions of the point elements made, along +x
    };
    // In this table 0.00075 to 0.001 give both ends and the midpoint, 1.1e-6 to 0.0007 give the
    // two ends, 1e-6 and 0 give one point, and 0.0011 is not collapsed.
    const Case cases[] = {
        {0.0009, {0.0, 0.00045, 0.0009}},
        {0.001, {0.0, 0.0005, 0.001}},
        {0.00075, {0.0, 0.000375, 0.00075}},
        {0.0007, {0.0, 0.0007}},
        {1.1e-6, {0.0, 1.1e-6}},
        {1e-6, {0.5e-6}},
        {0.0, {0.0}},
        {0.0011, {}},
    };
    for (const Case& c : cases)
    {
        // Each line runs along y = 3 from x = 0, so every point made must lie at y = 3.
        OwnedList owned{Line(0, 3, c.length, 3)};
        const int lineId = owned.list.front()->m_id;
        // The id counter is read before the call: the k-th point made gets counter + 1 + k, so ids
        // follow the order the points are made.
        const std::int32_t counter = g_elementIdCounter;
        // The return value is the number of point elements made, zero when the line is kept.
        EXPECT_EQ(CollapseTinyElements(owned.list), c.xs.size()) << c.length;
        if (c.xs.empty())
        {
            EXPECT_EQ(owned.Ids(), std::vector<int>{lineId});
            continue;
        }
        ASSERT_EQ(owned.list.size(), c.xs.size()) << c.length;
        std::size_t k = 0;
        for (const CQvlElement* e : owned.list)
        {
            EXPECT_EQ(e->m_type, kElementPoint);
            EXPECT_EQ(e->m_id, counter + 1 + static_cast<int>(k));
            // 1e-15 because the expected midpoints, e.g. 0.00045 for 0.0009, are exact halves of
            // the length.
            ExpectNearPoint(*e->m_point, c.xs[k], 3, 1e-15);
            ++k;
        }
    }
}

TEST(CollapseTinyElements, NewPointElementsGoToTheEndInTheOrderOfTheirSources)
{
    OwnedList owned;
    const std::vector<int> ids = Fill(owned, {{'L', {0, 0, 5, 0}},
                                              {'L', {7, 7, 7.0007, 7}},
                                              {'P', {9, 9}},
                                              {'L', {0, 0, 0, 5}},
                                              {'P', {kNaN, 1}}});
    const std::int32_t counter = g_elementIdCounter;
    // Two from the short line, one new element for each point element (the
    // non-finite one is made and then erased).
    EXPECT_EQ(CollapseTinyElements(owned.list), 4u);
    // The two long lines keep their places; then come two points from the 0.0007 line and one for
    // P(9,9). The count of 4 also takes in the point made for the NaN element, whose id is counter
    // + 4 and is then erased.
    const std::vector<int> expected{ids[0], ids[3], counter + 1, counter + 2, counter + 3};
    EXPECT_EQ(owned.Ids(), expected);
    auto it = std::next(owned.list.begin(), 2);
    // The point elements appear in the order of their sources: both ends of the short line, then
    // the copy of (9,9).
    ExpectNearPoint((*it++)->StartPoint(), 7, 7);
    ExpectNearPoint((*it++)->StartPoint(), 7.0007, 7);
    ExpectNearPoint((*it++)->StartPoint(), 9, 9);
}

TEST(CollapseTinyElements, CharacteristicPoints)
{
    std::list<AcGePoint2d> points{AcGePoint2d(1, 1)};
    std::unique_ptr<CQvlElement> longLine(Line(0, 0, 1, 0));
    EXPECT_EQ(longLine->GetCharacteristicPoints(points), kStatusDone);
    EXPECT_TRUE(points.empty()); // cleared first
    std::unique_ptr<CQvlElement> point(Point(2, 3));
    point->GetCharacteristicPoints(points);
    ASSERT_EQ(points.size(), 1u);
    ExpectNearPoint(points.front(), 2, 3, 0);
}

// ---------------------------------------------------------------------------
// Duplicates

TEST(EraseDuplicateElements, Table)
{
    // survivors holds item indices in the order the elements must remain.
    struct Case
    {
        const char* what;
        std::vector<Item> items;
        std::vector<int> survivors;
    };
    // These cases treat 1e-4 as the limit and test it strictly: ends exactly 1e-4 apart keep both
    // lines, ends 0.99e-4 apart make a duplicate. Direction does not matter.
    const Case cases[] = {
        {"reversed", {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 0, 0}}}, {0}},
        {"shifted within tolerance", {{'L', {0, 0, 1, 0}}, {'L', {0.00005, 0, 1.00005, 0}}}, {0}},
        {"one end 0.0002 away", {{'L', {0, 0, 1, 0}}, {'L', {0, 0, 1, 0.0002}}}, {0, 1}},
        {"ends exactly the tolerance away (strict)", {{'L', {0, 0, 1, 0}}, {'L', {0, 1e-4, 1, 1e-4}}}, {0, 1}},
        {"first end exactly the tolerance away", {{'L', {0, 0, 1, 0}}, {'L', {0, 1e-4, 1, 0}}}, {0, 1}},
        {"last end exactly the tolerance away", {{'L', {0, 0, 1, 0}}, {'L', {1, 1e-4, 0, 0}}}, {0, 1}},
        {"both ends just inside the tolerance", {{'L', {0, 0, 1, 0}}, {'L', {1, 0.99e-4, 0, 0.99e-4}}}, {0}},
        {"three identical", {{'L', {0, 0, 1, 0}}, {'L', {0, 0, 1, 0}}, {'L', {0, 0, 1, 0}}}, {0}},
        {"chain: only neighbours match",
         {{'L', {0, 0, 1, 0}}, {'L', {0.00006, 0, 1.00006, 0}}, {'L', {0.00012, 0, 1.00012, 0}}},
         {0, 2}},
        {"same mid point, crossing", {{'L', {0, 0, 1, 0}}, {'L', {0.5, -0.5, 0.5, 0.5}}}, {0, 1}},
        {"point elements are not compared", {{'P', {0.5, 0}}, {'L', {0, 0, 1, 0}}, {'P', {0.5, 0}}}, {0, 1, 2}},
        {"later one survives when the earlier is a duplicate of an even earlier",
         {{'L', {5, 5, 6, 6}}, {'L', {0, 0, 1, 0}}, {'L', {6, 6, 5, 5}}, {'L', {1, 0, 0, 0}}},
         {0, 1}},
        // Near-vertical copies whose ends sort (x, then y) the other way
        // round: they match whatever their directions.
        {"near-vertical copy, ends swapped by the sort",
         {{'L', {5, 0, 5, 10}}, {'L', {5.00001, 0, 4.99999, 10}}},
         {0}},
        {"near-vertical copy reversed, ends swapped by the sort",
         {{'L', {5, 0, 5, 10}}, {'L', {4.99999, 10, 5.00001, 0}}},
         {0}},
        {"near-vertical copy drawn first", {{'L', {4.99999, 10, 5.00001, 0}}, {'L', {5, 10, 5, 0}}}, {0}},
        {"near-vertical line, one end 0.0002 away", {{'L', {5, 0, 5, 10}}, {'L', {5.0002, 0, 4.99999, 10}}}, {0, 1}},
        {"near-diagonal copy reversed",
         {{'L', {0, 0, 7, 7}}, {'L', {7.00004, 6.99997, -0.00003, 0.00004}}},
         {0}},
    };
    // Each case is run through the heap-based pass and checked for the same survivors and count.
    for (const Case& c : cases)
    {
        OwnedList owned;
        const std::vector<int> ids = Fill(owned, c.items);
        // The number removed must equal the items lost, e.g. 3 - 1 = 2 for "three identical".
        const std::uint64_t removed = EraseDuplicateElements(owned.list, kTolMerge);
        EXPECT_EQ(owned.Ids(), Pick(ids, c.survivors)) << c.what;
        EXPECT_EQ(removed, c.items.size() - c.survivors.size()) << c.what;

        // The pass without the heap removes the same elements.
        OwnedList pairwise;
        // The pairwise pass gets a fresh list of the same items, since the first run has already
        // removed elements from its own list.
        const std::vector<int> pairwiseIds = Fill(pairwise, c.items);
        EXPECT_EQ(EraseDuplicateElementsPairwise(pairwise.list, kTolMerge), removed) << c.what;
        EXPECT_EQ(pairwise.Ids(), Pick(pairwiseIds, c.survivors)) << c.what;
    }
}

// Copies of one edge a hair (1e-7) off it, at the node tolerance, in every
// direction and drawn either way: the copy goes.
TEST(EraseDuplicateElements, NearCopiesAtTheNodeToleranceGoWhateverTheirDirection)
{
    // d = 1e-7; each copy moves one end 0.5d sideways and 2d along the edge, or moves both ends by
    // d.
    const double d = 1e-7;
    struct Case
    {
        const char* what;
        Item edge;
        Item copy;
    };
    const Case cases[] = {
        {"vertical", {'L', {20, 0, 20, 20}}, {'L', {20, 0, 20 - 0.5 * d, 20 + 2 * d}}},
        {"vertical, copy reversed", {'L', {20, 0, 20, 20}}, {'L', {20 - 0.5 * d, 20 + 2 * d, 20, 0}}},
        {"vertical, mirrored", {'L', {-20, 0, -20, 20}}, {'L', {-20, 0, -20 + 0.5 * d, 20 + 2 * d}}},
        {"horizontal", {'L', {0, 20, 20, 20}}, {'L', {0, 20, 20 + 2 * d, 20 - 0.5 * d}}},
        {"horizontal, copy reversed", {'L', {0, 20, 20, 20}}, {'L', {20 + 2 * d, 20 - 0.5 * d, 0, 20}}},
        {"diagonal", {'L', {0, 0, 10, 10}}, {'L', {d, -d, 10 - d, 10 + d}}},
        {"diagonal, copy reversed", {'L', {0, 0, 10, 10}}, {'L', {10 - d, 10 + d, d, -d}}},
        {"vertical far from the origin", {'L', {1e6, 1e6, 1e6, 1e6 + 20}}, {'L', {1e6 - d, 1e6 + 20, 1e6 + d, 1e6}}},
    };
    for (const Case& c : cases)
    {
        // Each pair is run with the copy drawn both first and second; in both orders the element
        // listed first survives.
        for (bool copyFirst : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (copyFirst ? ", copy first" : ""));
            OwnedList owned;
            const std::vector<int> ids = Fill(owned, copyFirst ? std::vector<Item>{c.copy, c.edge}
                                                               : std::vector<Item>{c.edge, c.copy});
            // kTolPoint, not kTolMerge, is passed here, so a 1e-7 offset must still count as a
            // duplicate at that smaller tolerance.
            EXPECT_EQ(EraseDuplicateElements(owned.list, kTolPoint), 1u);
            EXPECT_EQ(owned.Ids(), Pick(ids, {0}));
        }
    }
}

TEST(EraseDuplicateElements, SameResultFarFromTheOrigin)
{
    OwnedList owned;
    // Coordinates near 1e5 and 1e6, where the fractions in these shifts take more of a double's
    // precision.
    const double x = -123456.0;
    const double y = 987654.0;
    const std::vector<int> ids = Fill(owned, {{'L', {x, y, x + 1, y}},
                                              {'L', {x + 1.00005, y, x + 0.00005, y}},
                                              {'L', {x, y, x + 1, y + 0.0002}}});
    // The reversed copy shifted by 0.00005 goes; the line with one end 0.0002 off stays: 1
    // removed.
    EXPECT_EQ(EraseDuplicateElements(owned.list, kTolMerge), 1u);
    EXPECT_EQ(owned.Ids(), Pick(ids, {0, 2}));
    // The elements themselves are not moved by the grid.
    ExpectNearPoint(owned.list.front()->StartPoint(), x, y, 0);
}

// ---------------------------------------------------------------------------
// Coincident end points and redundant point elements

TEST(FindCoincidentEndPoints, MovesPointElementsLastAndMarksLaterCoincidentPoints)
{
    // Point elements come first and third in the list, to show the pass moves them behind the
    // lines.
    OwnedList owned;
    const std::vector<int> ids = Fill(owned, {{'P', {5, 5}},
                                              {'L', {0, 0, 1, 0}},
                                              {'P', {0, 0}},
                                              {'L', {1, 0, 2, 0}},
                                              {'L', {3, 3, 3, 3}}}); // own ends never mark each other
    QvlCoincidenceSet marked;
    // Entries: L1 start, L1 end, L2 start, L2 end, L3 start, L3 end, P(5,5), P(0,0).
    EXPECT_EQ(FindCoincidentEndPoints(owned.list, 3 * kTolPoint, marked), 8u - 2u);
    // Lines first in their order, then the points in theirs: L1, L2, L3, P(5,5), P(0,0).
    EXPECT_EQ(owned.Ids(), Pick(ids, {1, 3, 4, 0, 2}));
    std::vector<std::pair<int, int>> got;
    for (const QvlCoincidence& c : marked)
        got.emplace_back((*c.first)->m_id, c.second);
    // P(0,0) is marked because it meets L1's start, and L2's start because it meets L1's end; the
    // earlier entry always stays unmarked.
    const std::vector<std::pair<int, int>> expected{{ids[2], kCoincidentPoint}, {ids[3], kCoincidentStart}};
    EXPECT_EQ(got, expected);
}

TEST(FindCoincidentEndPoints, SetIsOrderedByIdThenKind)
{
    OwnedList owned;
    // A zero-length line marked at both ends by the line before it.
    const std::vector<int> ids = Fill(owned, {{'L', {0, 0, 2, 0}}, {'L', {2, 0, 2, 0}}, {'L', {2, 0, 0, 0}}});
    QvlCoincidenceSet marked;
    FindCoincidentEndPoints(owned.list, kTolPoint, marked);
    std::vector<std::pair<int, int>> got;
    for (const QvlCoincidence& c : marked)
        got.emplace_back((*c.first)->m_id, c.second);
    const std::vector<std::pair<int, int>> expected{
        {ids[1], kCoincidentStart}, {ids[1], kCoincidentEnd}, {ids[2], kCoincidentStart}, {ids[2], kCoincidentEnd}};
    EXPECT_EQ(got, expected);
}

TEST(EraseRedundantPointElements, Table)
{
    struct Case
    {
        const char* what;
        std::vector<Item> items;
        std::vector<int> survivors; // in the final list order
    };
    // In this table a point 2e-6 from a line end or from an earlier point goes, one 4e-6 away
    // stays, and a point in a line's middle stays.
    const Case cases[] = {
        {"at the start of a line", {{'L', {0, 0, 1, 0}}, {'P', {1e-6, 0}}}, {0}},
        {"before the line in the list", {{'P', {0, 2e-6}}, {'L', {0, 0, 1, 0}}}, {1}},
        {"in the middle of a line", {{'L', {0, 0, 1, 0}}, {'P', {0.5, 0}}}, {0, 1}},
        {"4e-6 from a line end", {{'L', {0, 0, 1, 0}}, {'P', {1 + 4e-6, 0}}}, {0, 1}},
        {"two points 2e-6 apart, no line", {{'P', {5, 5}}, {'P', {5 + 2e-6, 5}}}, {0}},
        {"two points 4e-6 apart", {{'P', {5, 5}}, {'P', {5 + 4e-6, 5}}}, {0, 1}},
        {"coincident line ends stay", {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 2, 0}}, {'P', {1, 0}}}, {0, 1}},
        {"three points in a row 2e-6 apart",
         {{'P', {0, 0}}, {'P', {2e-6, 0}}, {'P', {4e-6, 0}}},
         {0, 2}}, // the second is marked by the first; the third is 4e-6 from the first
    };
    for (const Case& c : cases)
    {
        OwnedList owned;
        const std::vector<int> ids = Fill(owned, c.items);
        EXPECT_EQ(EraseRedundantPointElements(owned.list), kStatusDone);
        EXPECT_EQ(owned.Ids(), Pick(ids, c.survivors)) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Coincident end points of gap closing

QvlPointEntry EndEntry(QvlElementList::const_iterator element, const AcGePoint2d& point)
{
    // A fresh tag: not yet consumed, pointing at the element the point belongs to.
    return QvlPointEntry(point, QvlEndPointTag{false, element});
}

// One entry per end point (one for a point element), in list order.
std::vector<QvlPointEntry> EndEntries(const QvlElementList& list)
{
    // Each entry keeps an iterator into the list, so the list must outlive the entries and must
    // not lose those elements meanwhile.
    std::vector<QvlPointEntry> entries;
    // GetEndPoints fills this deque with one point for a point element and two for a line.
    std::deque<AcGePoint2d> ends;
    for (auto it = list.cbegin(); it != list.cend(); ++it)
    {
        (*it)->GetEndPoints(ends);
        for (const AcGePoint2d& p : ends)
            entries.push_back(EndEntry(it, p));
    }
    return entries;
}

std::vector<bool> Consumed(const std::vector<QvlPointEntry>& entries)
{
    std::vector<bool> consumed;
    for (const QvlPointEntry& e : entries)
    {
        // The pointer form of boost::any_cast yields null when the payload is empty or holds
        // another type, so such entries count as not consumed.
        const QvlEndPointTag* tag = boost::any_cast<QvlEndPointTag>(&e.m_payload);
        consumed.push_back(tag && tag->m_consumed);
    }
    return consumed;
}

TEST(MarkCoincidentEndPoints, Table)
{
    struct Case
    {
        const char* what;
        std::vector<Item> items;
        std::vector<bool> consumed;
        std::vector<std::wstring> debug;
    };
    // consumed follows EndEntries: two flags per line, start then end, one per point; debug lists
    // the lines written to the debug output.
    const Case cases[] = {
        {"two segments meeting", {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 2, 1}}}, {false, false, true, false}, {}},
        {"three segments meeting",
         {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 2, 1}}, {'L', {1, 0, 1, 5}}},
         {false, false, true, false, true, false},
         {}},
        {"within kTolPoint", {{'L', {0, 0, 1, 0}}, {'L', {1 + 0.9e-6, 0, 2, 1}}}, {false, false, true, false}, {}},
        {"beyond kTolPoint", {{'L', {0, 0, 1, 0}}, {'L', {1 + 1.1e-6, 0, 2, 1}}}, {false, false, false, false}, {}},
        {"line end consumes a point element", {{'L', {0, 0, 1, 0}}, {'P', {1, 0}}}, {false, false, true}, {}},
        {"point element before a line end",
         {{'P', {1, 0}}, {'L', {0, 0, 1, 0}}},
         {true, false, false},
         {L"\nError 88-100"}},
        {"two point elements", {{'P', {3, 3}}, {'P', {3, 3}}}, {false, true}, {}},
        {"not transitive",
         {{'L', {-1, 0, 0, 0}}, {'L', {0.9e-6, 0, 0.9e-6, 1}}, {'L', {1.8e-6, 0, 1.8e-6, -1}}},
         {false, false, true, false, false, false},
         {}},
        {"zero-length line: its own ends", {{'L', {4, 4, 4, 4}}}, {false, false}, {}},
    };
    for (const Case& c : cases)
    {
        OwnedList owned;
        Fill(owned, c.items);
        std::vector<QvlPointEntry> entries = EndEntries(owned.list);
        // DebugCapture collects what the pass writes while it is in scope, so debug.Lines() holds
        // only this call's output.
        DebugCapture debug;
        EXPECT_EQ(MarkCoincidentEndPoints(entries), kStatusDone);
        EXPECT_EQ(Consumed(entries), c.consumed) << c.what;
        EXPECT_EQ(debug.Lines(), c.debug) << c.what;
    }
}

TEST(MarkCoincidentEndPoints, PayloadsOfTheWrongKindAreReportedAndSkipped)
{
    // All four entries lie on (0,0); the first and last carry valid tags for two different lines.
    OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 0, 1)};
    std::vector<QvlPointEntry> entries;
    entries.push_back(EndEntry(owned.list.cbegin(), AcGePoint2d(0, 0)));
    entries.push_back(QvlPointEntry(AcGePoint2d(0, 0)));                    // empty payload
    entries.push_back(QvlPointEntry(AcGePoint2d(0, 0), boost::any(7)));     // something else
    entries.push_back(EndEntry(std::next(owned.list.cbegin()), AcGePoint2d(0, 0)));
    DebugCapture debug;
    EXPECT_EQ(MarkCoincidentEndPoints(entries), kStatusDone);
    // The strings are compared as they stand; their codes are not interpreted here.
    const std::vector<std::wstring> expected{
        L"\nError 12-12", L"\nError 12-11", // hits of the first entry
        L"\nError 12-12",                   // the empty entry itself
        L"\nError 12-12",                   // the foreign entry itself
    };
    EXPECT_EQ(debug.Lines(), expected);
    // Only the last valid entry is consumed, by the first one; the empty and foreign entries
    // neither consume nor get consumed.
    EXPECT_EQ(Consumed(entries), (std::vector<bool>{false, false, false, true}));
}

TEST(MarkCoincidentEndPoints, PointsComeBackInDrawingCoordinates)
{
    // Lines near (1e5, -2e5) that meet at one end; the pass moves their points into grid
    // coordinates and back.
    OwnedList owned{Line(1e5, -2e5, 1e5 + 1, -2e5), Line(1e5 + 1, -2e5, 1e5 + 3, -2e5 + 7)};
    std::vector<QvlPointEntry> entries = EndEntries(owned.list);
    const std::vector<QvlPointEntry> before = entries;
    MarkCoincidentEndPoints(entries);
    ASSERT_EQ(entries.size(), before.size());
    // The round trip may change a point by no more than 1e-9.
    for (std::size_t i = 0; i < entries.size(); ++i)
        ExpectNearPoint(entries[i].m_point, before[i].m_point.x, before[i].m_point.y, 1e-9);

    // A single entry is left alone.
    std::vector<QvlPointEntry> one{EndEntry(owned.list.cbegin(), AcGePoint2d(0.1, 0.2))};
    MarkCoincidentEndPoints(one);
    EXPECT_EQ(one[0].m_point.x, 0.1);
    EXPECT_EQ(Consumed(one), std::vector<bool>{false});
}

// ---------------------------------------------------------------------------
// Intersection records

std::vector<int> RecordIds(const QvlIntersectionRecord& record)
{
    // RecordElements gives null for a record whose payload was emptied by a merge, so such a
    // record yields no ids.
    std::vector<int> ids;
    if (const QvlElementSet* set = RecordElements(record))
        for (auto it : *set)
            ids.push_back((*it)->m_id);
    return ids;
}

TEST(MergeIntersectionRecords, ThreeRecordsAtOnePointBecomeOne)
{
    OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 1, 1), Line(0, 0, 0, 1), Line(0, 0, -1, 1)};
    const std::vector<int> ids = owned.Ids();
    auto a = owned.At(0), b = owned.At(1), c = owned.At(2), d = owned.At(3);
    // Records 1 and 2 lie within 0.5e-6 of (2,2) and merge into record 0; record 3 at (7,7) is
    // alone.
    std::vector<QvlIntersectionRecord> records{
        MakeIntersectionRecord(AcGePoint2d(2, 2), a, b),
        MakeIntersectionRecord(AcGePoint2d(2, 2 + 0.5e-6), c, b),
        MakeIntersectionRecord(AcGePoint2d(2 - 0.5e-6, 2), d, a),
        MakeIntersectionRecord(AcGePoint2d(7, 7), c, d), // alone
    };
    EXPECT_EQ(MergeIntersectionRecords(records), kStatusDone);
    ASSERT_EQ(records.size(), 4u);
    // The merged record holds the elements of all three, A to D, in id order, though each record
    // named only two.
    EXPECT_EQ(RecordIds(records[0]), ids); // A, B, C, D in id order
    EXPECT_TRUE(records[1].m_payload.empty());
    EXPECT_TRUE(records[2].m_payload.empty());
    EXPECT_EQ(RecordIds(records[3]), (std::vector<int>{ids[2], ids[3]}));
    ExpectNearPoint(records[0].m_point, 2, 2, 1e-12);
    // Emptied records keep their own points; only their payloads are cleared.
    ExpectNearPoint(records[1].m_point, 2, 2 + 0.5e-6, 1e-12);
    ExpectNearPoint(records[3].m_point, 7, 7, 1e-12);
}

TEST(MergeIntersectionRecords, MergingIsNotTransitive)
{
    OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 1, 1), Line(0, 0, 0, 1), Line(0, 0, -1, 1)};
    const std::vector<int> ids = owned.Ids();
    // Records 0.9e-6 apart in a row: the second merges into the first, the third is 1.8e-6 from
    // the first and stays.
    std::vector<QvlIntersectionRecord> records{
        MakeIntersectionRecord(AcGePoint2d(0, 0), owned.At(0), owned.At(1)),
        MakeIntersectionRecord(AcGePoint2d(0.9e-6, 0), owned.At(1), owned.At(2)),
        MakeIntersectionRecord(AcGePoint2d(1.8e-6, 0), owned.At(2), owned.At(3)),
    };
    MergeIntersectionRecords(records);
    // The third record's elements did not join the first: matching runs only through a record that
    // is kept.
    EXPECT_EQ(RecordIds(records[0]), (std::vector<int>{ids[0], ids[1], ids[2]}));
    EXPECT_TRUE(records[1].m_payload.empty());
    EXPECT_EQ(RecordIds(records[2]), (std::vector<int>{ids[2], ids[3]}));
}

TEST(MergeIntersectionRecords, SingleRecordIsLeftUnchanged)
{
    OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 1, 1)};
    // One record is never compared, so its point is kept to the last bit, even 1e7 + 0.1.
    std::vector<QvlIntersectionRecord> records{
        MakeIntersectionRecord(AcGePoint2d(1e7 + 0.1, -3.3), owned.At(0), owned.At(1))};
    MergeIntersectionRecords(records);
    EXPECT_EQ(records[0].m_point.x, 1e7 + 0.1);
    EXPECT_EQ(records[0].m_point.y, -3.3);
    EXPECT_EQ(RecordIds(records[0]).size(), 2u);
}

TEST(MergeIntersectionRecords, PointsComeBackInDrawingCoordinatesFarFromTheOrigin)
{
    OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 1, 1)};
    std::vector<QvlIntersectionRecord> records;
    // Twenty records spaced 0.37 in x and 1.1 in y, all farther apart than the merge distance, far
    // from the origin.
    for (int i = 0; i < 20; ++i)
        records.push_back(MakeIntersectionRecord(AcGePoint2d(-5e5 + i * 0.37, 3e5 - i * 1.1), owned.At(0), owned.At(1)));
    const std::vector<QvlIntersectionRecord> before = records;
    MergeIntersectionRecords(records);
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        ExpectNearPoint(records[i].m_point, before[i].m_point.x, before[i].m_point.y, 1e-9);
        EXPECT_EQ(RecordIds(records[i]).size(), 2u); // none merged
    }
}

// ---------------------------------------------------------------------------
// Integer exceptions: kStatusAbort passes on after the pass has freed what
// it holds; other integers end the pass quietly.

using qvltest::CleanupThrowAt;
// An integer other than kStatusAbort, which ends a pass quietly instead of passing on.
constexpr int kOtherInt = 3;
// -1 marks that nothing was thrown; it must differ from every code the tests throw.
constexpr int kNothingThrown = -1;

// The integer the call throws, or kNothingThrown.
template <typename F>
int ThrownCode(F call)
{
    // Only int is caught; any other exception leaves the helper and fails the test.
    try
    {
        call();
    }
    catch (int code)
    {
        return code;
    }
    return kNothingThrown;
}

TEST(CleanupAbort, EraseInvalidElements)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList owned;
        const std::vector<int> ids =
            Fill(owned, {{'L', {kNaN, 0, 1, 1}}, {'L', {0, 0, 1, 1}}, {'L', {kNaN, 0, 1, 1}}, {'L', {0, 0, 2, 1}}});
        // The fault fires at the pass's second step; both codes must leave the same list, with
        // only the first invalid element gone.
        CleanupThrowAt fault("EraseInvalidElements", 2, code);
        // kStatusAbort must come out of the call; the other integer is swallowed and the pass
        // still returns kStatusDone.
        if (code == kStatusAbort)
            EXPECT_EQ(ThrownCode([&] { EraseInvalidElements(owned.list); }), kStatusAbort);
        else
            EXPECT_EQ(EraseInvalidElements(owned.list), kStatusDone);
        // The walk ended before the second invalid element.
        EXPECT_EQ(owned.Ids(), Pick(ids, {1, 2, 3})) << code;
    }
}

TEST(CleanupAbort, MoveElementsOfTypeEmptiesTheDestinationOnAbort)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList source;
        OwnedList destination;
        const std::vector<int> ids =
            Fill(source, {{'P', {0, 0}}, {'L', {0, 0, 1, 0}}, {'P', {1, 1}}, {'L', {0, 0, 0, 1}}, {'P', {2, 2}}});
        const std::vector<int> held = Fill(destination, {{'P', {9, 9}}});
        // The fault fires at step 3, after P(0,0) and P(1,1) have moved; P(2,2) stays in the
        // source either way.
        CleanupThrowAt fault("MoveElementsOfType", 3, code);
        if (code == kStatusAbort)
        {
            EXPECT_EQ(ThrownCode([&] { MoveElementsOfType(source.list, kElementPoint, destination.list); }), kStatusAbort);
            // On abort the destination is emptied, including the element it held before the call.
            EXPECT_TRUE(destination.list.empty());
        }
        else
        {
            EXPECT_EQ(MoveElementsOfType(source.list, kElementPoint, destination.list), kStatusDone);
            EXPECT_EQ(destination.Ids(), (std::vector<int>{held[0], ids[0], ids[2]}));
        }
        EXPECT_EQ(source.Ids(), Pick(ids, {1, 3, 4})) << code;
    }
}

TEST(CleanupAbort, EraseDuplicateElementsRemovesTheMarkedOnlyOnAbort)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList owned;
        const std::vector<int> ids =
            Fill(owned, {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 0, 0}}, {'L', {5, 5, 6, 5}}, {'L', {5, 5, 6, 5}}});
        CleanupThrowAt fault("EraseDuplicateElements", 2, code);
        if (code == kStatusAbort)
        {
            EXPECT_EQ(ThrownCode([&] { EraseDuplicateElements(owned.list, kTolMerge); }), kStatusAbort);
            // On abort the marked copy is still removed, while the later duplicate, not yet
            // reached, stays.
            EXPECT_EQ(owned.Ids(), Pick(ids, {0, 2, 3}));
        }
        else
        {
            // The quiet integer removes nothing and reports 0.
            EXPECT_EQ(EraseDuplicateElements(owned.list, kTolMerge), 0u);
            EXPECT_EQ(owned.Ids(), ids);
        }
    }
}

TEST(CleanupAbort, FindCoincidentEndPointsEntersTheMarksSoFarOnlyWhenQuiet)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList owned;
        const std::vector<int> ids = Fill(owned, {{'L', {0, 0, 1, 0}}, {'L', {1, 0, 2, 0}}, {'L', {2, 0, 3, 0}}});
        QvlCoincidenceSet marked;
        // Step 1 (end of the first line) marks the second line's start; step
        // 3 would mark the third line's start.
        CleanupThrowAt fault("FindCoincidentEndPoints", 3, code);
        if (code == kStatusAbort)
        {
            EXPECT_EQ(ThrownCode([&] { FindCoincidentEndPoints(owned.list, kTolPoint, marked); }), kStatusAbort);
            // On abort the set is left empty, though a mark was found before the fault.
            EXPECT_TRUE(marked.empty());
        }
        else
        {
            // The quiet integer keeps the one mark found so far; 6 entries less 1 marked give 5.
            EXPECT_EQ(FindCoincidentEndPoints(owned.list, kTolPoint, marked), 5u);
            ASSERT_EQ(marked.size(), 1u);
            EXPECT_EQ((*marked.begin()->first)->m_id, ids[1]);
        }
        EXPECT_EQ(owned.Ids(), ids);
    }
}

TEST(CleanupAbort, EraseRedundantPointElementsPassesTheAbortOn)
{
    OwnedList owned;
    const std::vector<int> ids = Fill(owned, {{'P', {0, 0}}, {'L', {0, 0, 1, 0}}, {'P', {1, 0}}});
    // The fault inside FindCoincidentEndPoints passes up through EraseRedundantPointElements.
    CleanupThrowAt fault("FindCoincidentEndPoints", 1, kStatusAbort);
    EXPECT_EQ(ThrownCode([&] { EraseRedundantPointElements(owned.list); }), kStatusAbort);
    // Nothing is erased before the abort: all three elements remain.
    EXPECT_EQ(owned.list.size(), 3u);
}

TEST(CleanupAbort, CollapseTinyElementsFreesItsPendingPointElements)
{
    // The point elements made so far are destroyed (the sanitizer build
    // would report them otherwise); the collapsed sources are gone.
    OwnedList owned;
    // The 0.0005 line is short enough to collapse; the point element is replaced as well.
    const std::vector<int> ids = Fill(owned, {{'L', {0, 0, 5, 0}}, {'L', {1, 1, 1.0005, 1}}, {'P', {3, 3}}});
    // The abort comes from the clean-up the collapse runs after making its point elements.
    CleanupThrowAt fault("EraseInvalidElements", 1, kStatusAbort);
    EXPECT_EQ(ThrownCode([&] { CollapseTinyElements(owned.list); }), kStatusAbort);
    // Only the long line is left: the two sources are already gone and the new points are not
    // added.
    EXPECT_EQ(owned.Ids(), Pick(ids, {0}));
}

TEST(CleanupAbort, MarkCoincidentEndPointsClearsTheVectorOnAbort)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList owned;
        // Three lines in a row, joined end to start at (11,10) and (12,10).
        Fill(owned, {{'L', {10, 10, 11, 10}}, {'L', {11, 10, 12, 10}}, {'L', {12, 10, 13, 10}}});
        std::vector<QvlPointEntry> entries = EndEntries(owned.list);
        const std::vector<QvlPointEntry> before = entries;
        // The fault fires at step 3, after the second line's start has been consumed.
        CleanupThrowAt fault("MarkCoincidentEndPoints", 3, code);
        if (code == kStatusAbort)
        {
            EXPECT_EQ(ThrownCode([&] { MarkCoincidentEndPoints(entries); }), kStatusAbort);
            // On abort the whole entry vector is cleared.
            EXPECT_TRUE(entries.empty());
            continue;
        }
        EXPECT_EQ(MarkCoincidentEndPoints(entries), kStatusDone);
        // Only entry 2, the second line's start, is consumed; the joint at (12,10) is never
        // reached.
        EXPECT_EQ(Consumed(entries), (std::vector<bool>{false, false, true, false, false, false}));
        // Ended early, the points are still moved back.
        for (std::size_t i = 0; i < entries.size(); ++i)
            ExpectNearPoint(entries[i].m_point, before[i].m_point.x, before[i].m_point.y, 1e-12);
    }
}

TEST(CleanupAbort, MergeIntersectionRecordsClearsTheVectorOnAbort)
{
    for (int code : {kStatusAbort, kOtherInt})
    {
        OwnedList owned{Line(0, 0, 1, 0), Line(0, 0, 1, 1), Line(0, 0, 0, 1)};
        // Two pairs of records at (20,20) and (30,30); the fault at step 2 falls after the first
        // pair has merged.
        std::vector<QvlIntersectionRecord> records{
            MakeIntersectionRecord(AcGePoint2d(20, 20), owned.At(0), owned.At(1)),
            MakeIntersectionRecord(AcGePoint2d(20, 20), owned.At(1), owned.At(2)),
            MakeIntersectionRecord(AcGePoint2d(30, 30), owned.At(0), owned.At(2)),
            MakeIntersectionRecord(AcGePoint2d(30, 30), owned.At(1), owned.At(2)),
        };
        CleanupThrowAt fault("MergeIntersectionRecords", 2, code);
        if (code == kStatusAbort)
        {
            EXPECT_EQ(ThrownCode([&] { MergeIntersectionRecords(records); }), kStatusAbort);
            EXPECT_TRUE(records.empty());
            continue;
        }
        EXPECT_EQ(MergeIntersectionRecords(records), kStatusDone);
        // The first pair merged into a record of three elements; record 1 lost its payload.
        EXPECT_EQ(RecordIds(records[0]).size(), 3u);
        EXPECT_TRUE(records[1].m_payload.empty());
        // The second pair was never merged, so both keep their two elements.
        EXPECT_EQ(RecordIds(records[2]).size(), 2u); // not reached
        EXPECT_EQ(RecordIds(records[3]).size(), 2u);
        ExpectNearPoint(records[2].m_point, 30, 30, 1e-12);
    }
}

// An integer other than the abort that the grid throws while it is built
// (after it has moved the points into grid coordinates) ends the pass; the
// points still come back in drawing coordinates.
TEST(CleanupAbort, PointsComeBackWhenTheGridBuildMeetsAnInteger)
{
    const struct
    {
        const char* name;
        // Faults are injected while the grid is constructed, and while its cells are filled.
        QvlFaultSite site;
    } sites[] = {{"grid construction", QvlFaultSite::kGridConstruct}, {"cell filling", QvlFaultSite::kGridBuild}};
    for (const auto& site : sites)
    {
        SCOPED_TRACE(site.name);
        // Coordinates near (1e3, -2e3), so a move into grid coordinates and back would show in the
        // result.
        OwnedList owned{Line(1e3, -2e3, 1e3 + 1, -2e3), Line(1e3 + 1, -2e3, 1e3 + 3, -2e3 + 7)};
        {
            std::vector<QvlPointEntry> entries = EndEntries(owned.list);
            const std::vector<QvlPointEntry> before = entries;
            qvltest::ScopedFault fault(qvltest::FaultPlan{site.site, 0, qvltest::FaultKind::kInt, kOtherInt});
            // The quiet integer from the grid ends the pass with kStatusDone, not an exception.
            EXPECT_EQ(MarkCoincidentEndPoints(entries), kStatusDone);
            ASSERT_EQ(entries.size(), before.size());
            for (std::size_t i = 0; i < entries.size(); ++i)
                ExpectNearPoint(entries[i].m_point, before[i].m_point.x, before[i].m_point.y, 1e-9);
        }
        {
            std::vector<QvlIntersectionRecord> records{
                MakeIntersectionRecord(AcGePoint2d(-5e3, 3e3), owned.At(0), owned.At(1)),
                MakeIntersectionRecord(AcGePoint2d(-5e3 + 2, 3e3 + 1), owned.At(0), owned.At(1))};
            const std::vector<QvlIntersectionRecord> before = records;
            qvltest::ScopedFault fault(qvltest::FaultPlan{site.site, 0, qvltest::FaultKind::kInt, kOtherInt});
            EXPECT_EQ(MergeIntersectionRecords(records), kStatusDone);
            ASSERT_EQ(records.size(), before.size());
            for (std::size_t i = 0; i < records.size(); ++i)
                ExpectNearPoint(records[i].m_point, before[i].m_point.x, before[i].m_point.y, 1e-9);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Exhausted heap

namespace
{

// Whether the list holds a point element at p (exactly).
bool HasPointAt(const QvlElementList& list, const AcGePoint2d& p)
{
    // The point is compared exactly; m_point is checked for null before it is read.
    for (const CQvlElement* e : list)
        if (e->m_type == kElementPoint && e->m_point && *e->m_point == p)
            return true;
    return false;
}

} // namespace

// The heap runs out while the collapse makes its point elements, at each
// point in turn: every short line is then either still in the list, whole,
// or replaced by all its point elements, never both and never neither; the
// long line stays. (The sanitizer build reports any element leaked.)
TEST(CleanupExhaustedHeap, CollapseTinyElementsLosesNoShortPiece)
{
    // 0.0009 gives three points, 0.0007 two, 5e-7 one, a point element one.
    const std::vector<Item> items = {{'L', {0, 0, 5, 0}},
                                     {'L', {1, 1, 1.0009, 1}},
                                     {'L', {2, 2, 2, 2.0007}},
                                     {'L', {3, 3, 3 + 5e-7, 3}},
                                     {'P', {4, 4}}};
    // How many point elements each item gives, per the comment above; the long line gives none.
    const std::size_t pointsOf[] = {0, 3, 2, 1, 1};
    // Seven point elements in all, so the heap is made to run out at each of points 0 to 6.
    const std::size_t pointsMade = 3 + 2 + 1 + 1;
    for (std::size_t after = 0; after < pointsMade; ++after)
    {
        SCOPED_TRACE("heap exhausted making point " + std::to_string(after));
        OwnedList owned;
        const std::vector<int> ids = Fill(owned, items);
        // The characteristic points of each source, taken before the call.
        std::vector<std::list<AcGePoint2d>> expected(items.size());
        auto it = owned.list.begin();
        for (std::size_t k = 0; k < items.size(); ++k, ++it)
            (*it)->GetCharacteristicPoints(expected[k]);
        {
            qvltest::ScopedFault fault(qvltest::FaultPlan{QvlFaultSite::kCleanupCollapse, static_cast<int>(after),
                                                          qvltest::FaultKind::kBadAlloc, 0});
            // The bad_alloc must come out of the call; the fault goes out of scope before the list
            // is checked.
            EXPECT_THROW(CollapseTinyElements(owned.list), std::bad_alloc);
        }
        const std::vector<int> left = owned.Ids();
        std::size_t whole = 0;
        std::size_t replaced = 0;
        for (std::size_t k = 0; k < items.size(); ++k)
        {
            const bool stays = std::find(left.begin(), left.end(), ids[k]) != left.end();
            if (k == 0)
            {
                EXPECT_TRUE(stays) << "the long line is lost";
                continue;
            }
            bool allPoints = true;
            bool anyPoint = false;
            for (const AcGePoint2d& p : expected[k])
            {
                const bool has = HasPointAt(owned.list, p);
                allPoints = allPoints && has;
                anyPoint = anyPoint || has;
            }
            // The point element's replacement lies on its own spot, so presence alone cannot tell
            // source from replacement; exactly one element there is asked for.
            if (k == 4)
            {
                // The point element and its replacement lie on the same
                // spot: one of them is there, not both.
                std::size_t atSpot = 0;
                for (const CQvlElement* e : owned.list)
                    atSpot += e->m_type == kElementPoint && *e->m_point == AcGePoint2d(4, 4);
                EXPECT_EQ(atSpot, 1u);
                continue;
            }
            // A short line must stay or have some of its points in the list, but not both.
            EXPECT_TRUE(stays != anyPoint) << "source " << k << (stays ? " is covered twice" : " is lost");
            // A line that is gone must have left all of its points.
            EXPECT_TRUE(stays || allPoints) << "source " << k << " lost part of its points";
            whole += stays;
            replaced += !stays;
        }
        // The sources whose points were all made are replaced, the rest stay.
        std::size_t replacedBefore = 0;
        // made sums the points of sources 1 to 3; a source counts as replaced when made <= after.
        // For after = 3, source 1 (made 3) is replaced and source 2 (made 5) is not; for after = 6
        // all three are.
        for (std::size_t k = 1, made = 0; k < 4; ++k)
        {
            made += pointsOf[k];
            replacedBefore += made <= after;
        }
        EXPECT_EQ(replaced, replacedBefore);
        // Each of the three short lines is counted once, whole or replaced.
        EXPECT_EQ(whole + replaced, 3u);
    }
}
