// Hostile drawings against all nine functions, through the loaded module.
//
// Every case adds a few awkward entities to a small sound drawing (two
// overlapping squares, a line through them, a cutter strip across all of
// it) and calls every function with them in four ways: as the first group,
// as the second group, named in both groups and twice in a group, and on
// their own. Each call starts from a fresh copy of the drawing and must end
// soundly and keep the drawing's data safe (qvl_robust_checks.h).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;
using Ids = std::vector<AcDbObjectId>;

// The sound part of every drawing.
struct BaseDrawing
{
    Ids areas;
    AcDbObjectId line;
    AcDbObjectId cutter;
};

BaseDrawing AddBase()
{
    BaseDrawing base;
    base.areas.push_back(AddTagged(Square(0, 0, 10), true));
    base.areas.push_back(AddTagged(Square(5, 5, 10), true));
    base.line = AddTagged({{-5, 3}, {25, 3}, {25, 12}}, false);
    base.cutter = AddTagged({{3, -20}, {7, -20}, {7, 30}, {3, 30}}, true);
    return base;
}

AcDbObjectId AddWithBulgesAndWidths()
{
    auto* polyline = new AcDbPolyline();
    polyline->addVertexAt(0, AcGePoint2d(1, 1), 1.0, 0.5, 0.5);
    polyline->addVertexAt(1, AcGePoint2d(9, 1), 0.0, 0.5, 0.5);
    polyline->addVertexAt(2, AcGePoint2d(9, 9), -0.5, 0.5, 0.5);
    polyline->addVertexAt(3, AcGePoint2d(1, 9), 0.0, 0.5, 0.5);
    polyline->setClosed(true);
    polyline->setLayer(L"Bulged");
    polyline->setColorIndex(3);
    return qvlhost::AddEntity(polyline);
}

// Vertices of the ManyVertices case: 3000, or QVL_MANY_VERTICES. The checks
// of every call measure each vertex against every other entity's edges, and
// 3000 take minutes under the sanitizers or an emulator: their test runs set
// a smaller number (tests/CMakeLists.txt).
int ManyVertices()
{
    const char* count = std::getenv("QVL_MANY_VERTICES");
    return count ? std::max(4, std::atoi(count)) : 3000;
}

struct HostileCase
{
    const char* name;
    std::function<Ids()> add;
};

const double kBig = 1e300;
const double kMax = std::numeric_limits<double>::max();
const double kDenormal = std::numeric_limits<double>::denorm_min();

const HostileCase kHostileCases[] = {
    {"NoVertices", [] { return Ids{AddTagged({}, true), AddTagged({}, false)}; }},
    {"OneVertex", [] { return Ids{AddTagged({{4, 4}}, true), AddTagged({{4, 4}}, false)}; }},
    {"TwoVertices", [] { return Ids{AddTagged({{0, 0}, {10, 10}}, true), AddTagged({{0, 0}, {10, 10}}, false)}; }},
    {"RepeatedVertices",
     [] {
         return Ids{AddTagged({{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, true),
                    AddTagged({{-1, 5}, {-1, 5}, {11, 5}, {11, 5}}, false),
                    AddTagged({{4, 4}, {4, 4}, {4, 4}}, true)};
     }},
    {"Spikes",
     [] {
         return Ids{AddTagged({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 20}, {5, 10}, {0, 10}}, true),
                    AddTagged({{-2, 1}, {12, 1}, {0, 1}}, false)};
     }},
    {"BowTie", [] { return Ids{AddTagged({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true)}; }},
    {"SelfTouching",
     [] { return Ids{AddTagged({{0, 0}, {10, 0}, {5, 5}, {10, 10}, {0, 10}, {5, 5}}, true)}; }},
    {"ZeroArea", [] { return Ids{AddTagged({{0, 0}, {5, 0}, {10, 0}}, true), AddTagged({{1, 1}, {9, 9}, {1, 1}}, true)}; }},
    {"NaNVertex",
     [] {
         return Ids{AddTagged({{0, 0}, {10, 0}, {kNaN, 5}, {10, 10}, {0, 10}}, true),
                    AddTagged({{-1, 2}, {kNaN, kNaN}, {11, 2}}, false), AddTagged({{kNaN, kNaN}}, true)};
     }},
    {"InfiniteVertex",
     [] {
         return Ids{AddTagged({{0, 0}, {kInf, 0}, {10, 10}, {0, 10}}, true),
                    AddTagged({{-kInf, 2}, {11, 2}}, false), AddTagged({{0, 0}, {1, -kInf}, {kInf, kInf}}, true)};
     }},
    // Coordinates whose products overflow make an entity invalid (see the
    // Mended tests of test_robustness_faults.cpp).
    {"HugeCoordinates",
     [] {
         return Ids{AddTagged(Square(-kBig, -kBig, 2 * kBig), true), AddTagged({{-kBig, 5}, {kBig, 5}}, false),
                    AddTagged({{5, 5}, {5e300, 5}, {5, 5e300}}, true)};
     }},
    {"LargestDoubles",
     [] {
         return Ids{AddTagged({{-kMax, -kMax}, {kMax, -kMax}, {kMax, kMax}, {-kMax, kMax}}, true),
                    AddTagged({{-kMax, 5}, {kMax, 5}}, false), AddTagged({{5, 5}, {5e307, 5}, {5, 5e307}}, true)};
     }},
    {"CoordinatesNear1e9",
     [] {
         return Ids{AddTagged(Square(1e9, 1e9, 10), true), AddTagged(Square(1e9 + 5, 1e9 + 5, 10), true),
                    AddTagged({{1e9 - 5, 1e9 + 3}, {1e9 + 25, 1e9 + 3}}, false),
                    AddTagged({{1e9 + 3, 1e9 - 20}, {1e9 + 7, 1e9 - 20}, {1e9 + 7, 1e9 + 30}, {1e9 + 3, 1e9 + 30}},
                              true)};
     }},
    {"CoordinatesNear1em9",
     [] {
         return Ids{AddTagged(Square(3 - 1e-9, 5, 2e-9), true), AddTagged(Square(5, 5, 1e-9), true),
                    AddTagged(Square(5 + 5e-10, 5 + 5e-10, 1e-9), true), AddTagged({{3 - 1e-9, 1}, {3 + 1e-9, 1}}, false),
                    AddTagged(Square(1e-9, 1e-9, 1e-9), true)};
     }},
    {"DenormalsAndSignedZeros",
     [] {
         return Ids{AddTagged({{-0.0, -0.0}, {10, 0.0}, {10, 10}, {kDenormal, 10}}, true),
                    AddTagged(Square(kDenormal, kDenormal, 4 * kDenormal), true)};
     }},
    {"BulgesAndWidths", [] { return Ids{AddWithBulgesAndWidths()}; }},
    {"ClockwiseAndClosedTwice",
     [] {
         return Ids{AddTagged({{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true),
                    AddTagged({{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}, true),
                    AddTagged({{-1, 4}, {11, 4}, {11, 6}, {-1, 6}, {-1, 4}}, false)};
     }},
    // Fails while keep-inside mode takes the ring left by the first twin as
    // inside the second (see test_robustness_faults.cpp).
    {"IdenticalTwins", [] { return Ids{AddTagged(Square(2, 2, 6), true), AddTagged(Square(2, 2, 6), true)}; }},
    // Fails while keep-inside mode leaves outside pieces that a later cutter
    // finds invalid (see test_robustness_faults.cpp).
    {"NearCollinearSliver",
     [] {
         return Ids{AddTagged({{-5, 0}, {15, 1e-7}, {-5, 2e-7}}, true), AddTagged({{-5, 5}, {15, 5}, {-5, 5 + 1e-4}}, true)};
     }},
    // A circle and a zigzag across everything, each of ManyVertices()
    // vertices.
    {"ManyVertices",
     [] {
         const int n = ManyVertices();
         Points circle;
         for (int i = 0; i < n; ++i)
             circle.emplace_back(5 + 8 * std::cos(i * 2 * M_PI / n), 5 + 8 * std::sin(i * 2 * M_PI / n));
         Points zigzag;
         for (int i = 0; i < n; ++i)
             zigzag.emplace_back(-5 + i * (30.0 / n), (i % 2) ? 4.0 : 6.0);
         return Ids{AddTagged(circle, true), AddTagged(zigzag, false)};
     }},
    // Leaves outside pieces that a later cutter finds invalid, as
    // NearCollinearSliver does.
    {"HoleMakers",
     [] {
         // Three strips around a gap, and an area holding a cutter-sized
         // island: the union makes a hole, the trim a piece with a hole.
         return Ids{AddTagged({{-2, -2}, {12, -2}, {12, 1}, {-2, 1}}, true),
                    AddTagged({{9, -3}, {12, -3}, {12, 12}, {9, 12}}, true),
                    AddTagged({{-3, -3}, {1, -3}, {1, 12}, {-3, 12}}, true),
                    AddTagged({{-3, 9}, {12, 9}, {12, 12}, {-3, 12}}, true), AddTagged(Square(-40, -10, 60), true)};
     }},
    {"OtherClasses",
     [] {
         auto* line = new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(10, 10, 0));
         line->setLayer(L"Line");
         auto* circle = new AcDbCircle(AcGePoint3d(5, 5, 0), 4);
         circle->setLayer(L"Circle");
         return Ids{qvlhost::AddEntity(line), qvlhost::AddEntity(circle),
                    AddTagged<AcDbQvlDerivedPolyline>(Square(1, 1, 8), true),
                    AddTagged<AcDbQvlDerivedPolyline>({{-1, 2}, {11, 2}}, false)};
     }},
    {"NonEntities",
     [] {
         AcDbDatabase* db = qvlhost::Drawing();
         return Ids{db->qvlModelSpaceId(), db->blockTableId()};
     }},
    {"ErasedPolylines",
     [] {
         const AcDbObjectId area = AddTagged(Square(1, 1, 8), true);
         const AcDbObjectId line = AddTagged({{-1, 2}, {11, 2}}, false);
         EraseNow(area);
         EraseNow(line);
         return Ids{area, line};
     }},
    {"ExtensionEntries",
     [] {
         const AcDbObjectId area = AddTagged(Square(1, 1, 8), true);
         AcDbXrecord record;
         record.setData({L"map", L"7"});
         qvlhost::SetExtensionEntry(area, L"Orrin_Mapfile", record);
         qvlhost::SetExtensionEntry(area, L"Other", record);
         return Ids{area};
     }},
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileDrawingTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<HostileCase>
{
};

Ids Join(std::initializer_list<Ids> parts)
{
    Ids all;
    for (const Ids& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The four ways of passing the hostile entities to one function.
std::vector<GroupCall> CallsFor(const FunctionInfo& f, const BaseDrawing& base, const Ids& hostile)
{
    const Ids sound = Join({base.areas, {base.line}});
    std::vector<GroupCall> calls(4);
    for (GroupCall& call : calls)
    {
        call.function = &f;
        call.hasPercent = f.takesPercent;
        call.percent = 50.0;
    }
    if (f.groups == 1)
    {
        calls[0].groupA = Join({sound, hostile});
        calls[1].groupA = hostile;
        calls[2].groupA = Join({hostile, sound, hostile});
        calls[3].groupA = Join({hostile, {base.cutter}});
        return calls;
    }
    calls[0].groupA = Join({sound, hostile});
    calls[0].groupB = {base.cutter};
    calls[1].groupA = sound;
    calls[1].groupB = Join({hostile, {base.cutter}});
    calls[2].groupA = Join({hostile, sound, hostile});
    calls[2].groupB = Join({{base.cutter}, hostile, sound});
    calls[3].groupA = hostile;
    calls[3].groupB = hostile;
    // Exact trimming through the selection functions: a percent that is not
    // a number, and one below zero.
    if (f.takesPercent)
    {
        calls[2].percent = kNaN;
        calls[3].percent = -5.0;
    }
    return calls;
}

TEST_P(HostileDrawingTest, EveryFunctionEndsSoundlyAndKeepsTheData)
{
    const HostileCase& hostileCase = GetParam();
    for (const FunctionInfo& f : Functions())
        for (std::size_t way = 0; way < 4; ++way)
        {
            qvlhost::NewDrawing();
            const BaseDrawing base = AddBase();
            const Ids hostile = hostileCase.add();
            const GroupCall call = CallsFor(f, base, hostile)[way];
            RunGroupCall(m_module, call, std::string(hostileCase.name) + " way " + std::to_string(way));
        }
}

INSTANTIATE_TEST_SUITE_P(Drawings, HostileDrawingTest, ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Host faults in the middle of a call: a refused lock, a failed open,
// upgrade, append, erase or dictionary entry, a throwing append, erase or
// property copy; each once after 0, 1, 2 or 4 such operations, and always.
// The drawing holds areas with extension entries, a line and two cutters,
// one of which makes a piece with a hole.

struct FaultCase
{
    const char* name;
    qvlhost::Fault kind;
};

const FaultCase kFaultCases[] = {
    {"RefuseDocLock", qvlhost::Fault::kRefuseDocLock},
    {"FailOpen", qvlhost::Fault::kFailOpen},
    {"FailUpgradeOpen", qvlhost::Fault::kFailUpgradeOpen},
    {"FailAppend", qvlhost::Fault::kFailAppend},
    {"ThrowOnAppend", qvlhost::Fault::kThrowOnAppend},
    {"FailErase", qvlhost::Fault::kFailErase},
    {"ThrowOnErase", qvlhost::Fault::kThrowOnErase},
    {"ThrowOnSetProperties", qvlhost::Fault::kThrowOnSetProperties},
    {"FailSetAt", qvlhost::Fault::kFailSetAt},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class HostFaultTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P(HostFaultTest, EveryFunctionEndsSoundlyAndKeepsTheData)
{
    const FaultCase& fault = GetParam();
    const std::vector<std::pair<int, int>> timings = {{0, 1}, {1, 1}, {2, 1}, {4, 1}, {0, -1}}; // skip, count
    for (const FunctionInfo& f : Functions())
        for (const auto& timing : timings)
        {
            qvlhost::ClearFaults();
            qvlhost::NewDrawing();
            const BaseDrawing base = AddBase();
            const AcDbObjectId big = AddTagged(Square(-10, -10, 40), true);
            const AcDbObjectId island = AddTagged(Square(-5, -5, 2), true);
            AcDbXrecord record;
            record.setData({L"map"});
            for (const AcDbObjectId& id : {base.areas[0], big})
                qvlhost::SetExtensionEntry(id, L"Orrin_Mapfile", record);

            GroupCall call;
            call.function = &f;
            call.groupA = Join({base.areas, {base.line, big}});
            call.groupB = {base.cutter, island};
            call.hasPercent = f.takesPercent;
            call.percent = 30.0;
            if (f.groups == 1)
                call.groupA.push_back(island);

            qvlhost::InjectFault(qvlhost::FaultRule(fault.kind, timing.first, timing.second));
            RunGroupCall(m_module, call,
                         std::string(fault.name) + " skip " + std::to_string(timing.first) + " count " +
                             std::to_string(timing.second),
                         true);
        }
}

INSTANTIATE_TEST_SUITE_P(Faults, HostFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
