// Helpers of the hull, hull connection and gap closing tests: clusters of
// slotted points and a fixture that keeps the hull registry empty.
#pragma once

#include <cmath>
#include <deque>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QvlConvexHull.h"
#include "QvlFaultHook.h"
#include "qvl_host.h"

namespace qvltest
{

// Points with their slots, as the open-end index holds them. The slots lie
// in a deque, which keeps them in place as it grows.
struct Cluster
{
    Cluster() = default;
    Cluster(std::initializer_list<std::pair<double, double>> points)
    {
        for (const auto& p : points)
            Add(p.first, p.second);
    }
    // Adds a free point.
    void Add(double x, double y)
    {
        slots.emplace_back();
        members.emplace_back(QvlPoint(x, y), &slots.back());
    }
    QvlPointSlot& Slot(std::size_t i) { return *members[i].second; }
    // The hull whose outline or chain holds point i; null when the slot
    // holds none.
    const CQvlConvexHull* Owner(std::size_t i)
    {
        const QvlHullPos* pos = boost::any_cast<QvlHullPos>(&Slot(i));
        return pos ? &HullAt(*pos) : nullptr;
    }
    bool IsInner(std::size_t i)
    {
        const bool* inner = boost::any_cast<bool>(&Slot(i));
        return inner && *inner;
    }

    QvlPointSlots slots;
    QvlHullMembers members;
};

// The points of a ring, chain or element list as text, for comparisons that
// show the whole sequence when they fail.
template <class Range>
std::string PointsText(const Range& points)
{
    std::string s;
    char buf[96];
    for (const QvlPoint& p : points)
    {
        std::snprintf(buf, sizeof buf, "(%.9g, %.9g) ", p.x(), p.y());
        s += buf;
    }
    return s;
}

inline std::string PointsText(std::initializer_list<std::pair<double, double>> points)
{
    std::vector<QvlPoint> v;
    for (const auto& p : points)
        v.emplace_back(p.first, p.second);
    return PointsText(v);
}

// Every test starts and ends with an empty registry, and leaves no fault
// hook behind. A test that leaves hulls registered fails here.
class HullRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qvlhost::ClearRecords();
        ASSERT_TRUE(g_hullRegistry.empty());
    }
    void TearDown() override
    {
        g_qvlFaultHook = nullptr;
        EXPECT_TRUE(g_hullRegistry.empty()) << g_hullRegistry.size() << " hulls left registered";
        g_hullRegistry.clear();
    }
    // Builds a hull of the cluster; the registry owns it.
    static CQvlConvexHull* Build(Cluster& cluster) { return new CQvlConvexHull(cluster.members); }
    static void RemoveAll() { g_hullRegistry.clear(); }
};

} // namespace qvltest
