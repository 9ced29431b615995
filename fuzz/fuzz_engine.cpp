// Fuzz target: arbitrary segment lists through the stages of the planar
// subdivision engine, in the order the split runs them (Stages() below).
//
// Input format (bytes front to back; a missing byte reads as 0):
//   byte 0  an offset added to every grid coordinate: kOffsets[b % 4]
//   then up to kMaxSegments segments while bytes remain, each two ends; an
//   end is read from a byte e:
//     e < 64     near an end read before (number: next byte % ends so far;
//                the origin when there is none), moved by
//                ((e & 7) - 3.5) * kStep in x and ((e >> 3) - 3.5) * kStep
//                in y: steps of 0.3 kTolSnap, so that ends fall within and
//                just beyond the snapping distance of one another
//     e < 96     exactly an end read before (number: next byte % ends)
//     e < 248    a grid point: next two bytes x, y, each (b - 64) * 0.25
//                plus the offset
//     e >= 248   x is kSpecial[e - 248] (NaN, infinities, huge), y a grid
//                value from the next byte
// Every segment becomes a line element (CQvlElement::ConstructFromPoints),
// appended to the list in input order.
//
// Checks: no sanitizer report; no exception but the abort (an int
// kStatusAbort) leaves a stage; after the intersection stage no element is
// invalid, no line is shorter than kTolPoint, every coordinate is finite,
// and no two lines still cross away from their ends; the hull registry is
// empty after every stage (also one that threw); the network keeps its
// invariants after it is built and after every edge removal; tracing ends
// within its bound; the regions export closed polylines of finite vertices.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QvlBoundaryTrace.h"
#include "QvlCleanup.h"
#include "QvlConvexHull.h"
#include "QvlElement.h"
#include "QvlGapClosing.h"
#include "QvlIntersections.h"
#include "QvlNodeNetwork.h"
#include "QvlRegion.h"
#include "qvl_fuzz_support.h"

namespace
{

constexpr std::size_t kMaxSegments = 40;
constexpr double kStep = 0.3 * kTolSnap;
const double kOffsets[] = {0.0, 0.0, 1e6, 1e12};
const double kSpecial[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(), 1e15, -1e15, 1e150, 1e300,
                           std::numeric_limits<double>::denorm_min()};

std::string PointText(const AcGePoint2d& p)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%.17g %.17g)", p.x, p.y);
    return text;
}

std::string ListText(const QvlElementList& elements)
{
    std::string text;
    for (const CQvlElement* e : elements)
        text += (e->m_type == kElementPoint ? "point " + PointText(e->StartPoint())
                                            : "line " + PointText(e->StartPoint()) + " " + PointText(e->EndPoint())) +
                "\n";
    return text;
}

double Cross(const AcGePoint2d& a, const AcGePoint2d& b, const AcGePoint2d& c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

double Distance(const AcGePoint2d& a, const AcGePoint2d& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Crossings are looked for only when every input end lies within this
// magnitude: beyond it neither the test below nor the engine's parameters
// resolve kTolSnap (a line 1e15 long cannot be cut 0.01 from its end).
constexpr double kCheckedMagnitude = 1e7;

bool Moderate(const AcGePoint2d& p)
{
    return std::fabs(p.x) <= kCheckedMagnitude && std::fabs(p.y) <= kCheckedMagnitude;
}

bool g_checkCrossings = true; // this input's ends are all moderate

// What must hold once the intersection stage has run: elements meet only at
// their ends. Two lines that cross, each with both ends more than the
// snapping distance away from the other's line (so not lines that run along
// one another within it), at a point more than twice that distance from all
// four ends, were missed.
void ExpectIntersected(const QvlElementList& elements, const std::string& stage)
{
    std::vector<const CQvlElement*> lines;
    for (const CQvlElement* e : elements)
    {
        if (e->m_invalid)
            ADD_FAILURE() << stage << ": an invalid element is left";
        const AcGePoint2d s = e->StartPoint(), t = e->EndPoint();
        if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(t.x) || !std::isfinite(t.y))
            ADD_FAILURE() << stage << ": an element has a coordinate that is not finite";
        if (e->m_type != kElementLine)
            continue;
        if (!(e->m_length > kTolPoint))
            ADD_FAILURE() << stage << ": line " << PointText(s) << " " << PointText(t) << " of length " << e->m_length
                          << " is left";
        lines.push_back(e);
    }
    if (!g_checkCrossings)
        return;
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (std::size_t j = i + 1; j < lines.size(); ++j)
        {
            const AcGePoint2d a = lines[i]->StartPoint(), b = lines[i]->EndPoint();
            const AcGePoint2d c = lines[j]->StartPoint(), d = lines[j]->EndPoint();
            const double o1 = Cross(a, b, c), o2 = Cross(a, b, d), o3 = Cross(c, d, a), o4 = Cross(c, d, b);
            if (!((o1 < 0 && o2 > 0) || (o1 > 0 && o2 < 0)) || !((o3 < 0 && o4 > 0) || (o3 > 0 && o4 < 0)))
                continue;
            const double lab = Distance(a, b), lcd = Distance(c, d);
            if (std::min(std::fabs(o1), std::fabs(o2)) <= kTolSnap * lab ||
                std::min(std::fabs(o3), std::fabs(o4)) <= kTolSnap * lcd)
                continue;
            const double t = o3 / (o3 - o4);
            const AcGePoint2d x(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
            const double margin = 2 * kTolSnap;
            if (Distance(x, a) > margin && Distance(x, b) > margin && Distance(x, c) > margin &&
                Distance(x, d) > margin)
                ADD_FAILURE() << stage << ": lines " << PointText(a) << " " << PointText(b) << " and " << PointText(c)
                              << " " << PointText(d) << " still cross at " << PointText(x);
        }
}

// The network's invariants: every node holds at least two entries, none
// names its own node as far node, and every element that forms an edge has
// exactly two entries, one in each end node, naming each other's node.
void ExpectNetworkSound(const QvlNodeNetwork& network, const std::string& stage)
{
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int32_t>>> ends; // element: (node, far node)
    for (const auto& node : network)
    {
        if (node.second.size() < 2)
            ADD_FAILURE() << stage << ": node " << node.first << " holds " << node.second.size() << " entries";
        for (const CQvlBoundaryNode& entry : node.second)
        {
            if (entry.m_farNode == node.first)
                ADD_FAILURE() << stage << ": an entry of node " << node.first << " names its own node";
            ends[entry.ElementId()].emplace_back(node.first, entry.m_farNode);
        }
    }
    for (const auto& element : ends)
    {
        const auto& e = element.second;
        if (e.size() != 2 || e[0].first != e[1].second || e[1].first != e[0].second)
            ADD_FAILURE() << stage << ": element " << element.first << " has " << e.size()
                          << " entries that do not name each other's nodes";
    }
}

// Network and tracing as the split runs them on one area (TraceFaces):
// every face traced, reduced to its outer ring and taken away, the network
// checked after every removal.
bool RunNetworkAndTracing(QvlElementList& elements)
{
    QvlNodeNetwork network;
    QvlBoundaryChain chain;
    QvlRegionList regions;
    BuildNodeNetwork(network, elements);
    ExpectNetworkSound(network, "network");
    QvlTraceHooks hooks;
    hooks.afterRemoval = [&network] { ExpectNetworkSound(network, "edge removal"); };
    const QvlTraceResult traced = TraceFaces(network, chain, regions, elements.size(), hooks);
    // A face with no single outer ring makes the split leave its area as it
    // is: not a fault here. A walk that cannot close is.
    if (!traced.complete && !qvlfuzz::Trap().failed)
        ADD_FAILURE() << "tracing: the network was not traced to the end; " << network.size() << " nodes left";
    for (const CQvlRegion& region : regions)
    {
        // A ring that is not valid is not written by the split.
        if (!IsWritableRing(region.Chain()))
            continue;
        QvlPolylineList polylines;
        region.ExportPolylines(polylines);
        for (AcDbPolyline* polyline : polylines)
        {
            for (unsigned int i = 0; i < polyline->numVerts(); ++i)
            {
                AcGePoint2d p;
                polyline->getPointAt(i, p);
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    ADD_FAILURE() << "region export: vertex " << PointText(p);
            }
            if (!polyline->isClosed() || polyline->numVerts() < 2)
                ADD_FAILURE() << "region export: a polyline of " << polyline->numVerts() << " vertices, "
                              << (polyline->isClosed() ? "closed" : "open");
            delete polyline;
        }
    }
    ClearNodeNetwork(network);
    DestroyNodeNetwork(network);
    return true;
}

// The engine's stages in the order the split runs them; each runs on the
// element list, checks what must hold after it, and answers false when the
// later stages are not to run.
struct Stage
{
    const char* name;
    std::function<bool(QvlElementList&)> run;
};

const std::vector<Stage>& Stages()
{
    static const std::vector<Stage> stages = {
        {"intersection",
         [](QvlElementList& elements) {
             IntersectAndSplitElements(elements);
             ExpectIntersected(elements, "intersection");
             return true;
         }},
        {"gap closing",
         [](QvlElementList& elements) {
             CloseElementGaps(elements);
             return true;
         }},
        {"network and tracing", RunNetworkAndTracing},
    };
    return stages;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    qvlfuzz::Trap().failed = false;
    qvlfuzz::ByteReader in(data, size);
    const double offset = kOffsets[in.Byte() % 4];
    std::vector<AcGePoint2d> ends;
    auto grid = [&](uint8_t b) { return (b - 64) * 0.25 + offset; };
    auto readEnd = [&]() {
        const uint8_t e = in.Byte();
        AcGePoint2d p;
        if (e < 96)
        {
            const uint8_t k = in.Byte();
            const AcGePoint2d base = ends.empty() ? AcGePoint2d(offset, offset) : ends[k % ends.size()];
            p = base;
            if (e < 64)
                p = AcGePoint2d(base.x + ((e & 7) - 3.5) * kStep, base.y + ((e >> 3) - 3.5) * kStep);
        }
        else if (e < 248)
        {
            const uint8_t x = in.Byte();
            p = AcGePoint2d(grid(x), grid(in.Byte()));
        }
        else
            p = AcGePoint2d(kSpecial[e - 248], grid(in.Byte()));
        ends.push_back(p);
        return p;
    };

    QvlElementList elements;
    while (!in.empty() && elements.size() < kMaxSegments)
    {
        const AcGePoint2d a = readEnd();
        const AcGePoint2d b = readEnd();
        elements.push_back(CQvlElement::ConstructFromPoints({a, b}));
    }
    const std::string input = ListText(elements);
    g_checkCrossings = true;
    for (const AcGePoint2d& p : ends)
        g_checkCrossings = g_checkCrossings && Moderate(p);

    for (const Stage& stage : Stages())
    {
        bool goOn = false;
        try
        {
            goOn = stage.run(elements);
        }
        catch (int code)
        {
            if (code != kStatusAbort)
                ADD_FAILURE() << stage.name << ": the integer " << code << " left the stage";
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << stage.name << ": exception " << e.what();
        }
        if (!g_hullRegistry.empty())
            ADD_FAILURE() << stage.name << ": " << g_hullRegistry.size() << " hulls left in the registry";
        if (!goOn || qvlfuzz::Trap().failed)
            break;
    }
    DeleteAllElements(elements);
    qvlfuzz::EndInput("segments:\n" + input);
    return 0;
}
