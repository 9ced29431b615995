// A seeded sweep of random geometry through all nine functions, through the
// loaded module.
//
// Each seed draws areas, lines and cutters of mixed shapes (convex, concave,
// self-crossing, with repeated vertices, with spikes, thin slivers, nearly
// collinear) in one coordinate frame (ordinary, near 1e9, near 1e-9, near
// the clean-up tolerance) and calls every function with them, each on a
// fresh copy of the drawing. Every call must end soundly and keep the data
// safe (qvl_robust_checks.h): the trim functions keep the material of what
// they erase and add none, and nobody touches invalid input.
//
// Seed 38 makes keep-inside mode leave outside pieces that a later cutter
// finds invalid (see the Mended tests of test_robustness_faults.cpp).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;

constexpr int kSeeds = 40;

enum class Shape
{
    kConvex,
    kConcave,
    kSelfCrossing,
    kRepeated,
    kSpike,
    kSliver,
    kNearCollinear,
    kCount,
};

const char* const kShapeNames[] = {"convex", "concave", "self-crossing", "repeated", "spike", "sliver", "collinear"};

// Where a seed draws: points are origin + scale * (local point), local
// points lying within about [0, 100].
struct Frame2
{
    const char* name;
    double x0, y0, scale;
};

const Frame2 kFrames[] = {
    {"ordinary", 0.0, 0.0, 1.0},
    {"near 1e9", 1e9, -1e9, 1.0},
    {"near 1e-9", 1e-9, 1e-9, 1e-11},
    {"near the clean-up tolerance", 0.0, 0.0, 1e-4},
    {"large", -3e6, 2e6, 1e4},
};

class GeometryGenerator
{
public:
    GeometryGenerator(uint64_t seed, const Frame2& frame) : m_random(seed), m_frame(frame) {}

    Points Polygon(Shape shape)
    {
        const double cx = m_random.Real(20, 80), cy = m_random.Real(20, 80);
        const double r = m_random.Real(5, 40);
        Points local;
        switch (shape)
        {
        case Shape::kConvex:
        case Shape::kConcave:
        case Shape::kRepeated:
        case Shape::kSpike:
        {
            const int n = m_random.Int(3, 12);
            std::vector<double> angles;
            for (int i = 0; i < n; ++i)
                angles.push_back(m_random.Real(0, 2 * M_PI));
            std::sort(angles.begin(), angles.end());
            for (double a : angles)
            {
                const double radius = shape == Shape::kConcave ? r * m_random.Real(0.3, 1.0) : r;
                local.emplace_back(cx + radius * std::cos(a), cy + radius * std::sin(a));
            }
            if (shape == Shape::kRepeated)
            {
                Points repeated;
                for (const AcGePoint2d& p : local)
                {
                    repeated.push_back(p);
                    if (m_random.Chance(0.4))
                        repeated.push_back(p);
                }
                if (m_random.Chance(0.5))
                    repeated.push_back(repeated.front()); // closed twice
                local = repeated;
            }
            if (shape == Shape::kSpike)
            {
                const std::size_t at = m_random.Int(0, static_cast<int>(local.size()) - 1);
                const AcGePoint2d base = local[at];
                const AcGePoint2d tip(base.x + (base.x - cx) * m_random.Real(0.2, 1.0),
                                      base.y + (base.y - cy) * m_random.Real(0.2, 1.0));
                local.insert(local.begin() + at + 1, {tip, base});
            }
            break;
        }
        case Shape::kSelfCrossing:
            for (int n = m_random.Int(4, 8); n > 0; --n)
                local.emplace_back(cx + m_random.Real(-r, r), cy + m_random.Real(-r, r));
            break;
        case Shape::kSliver:
        {
            const double a = m_random.Real(0, M_PI);
            const double w = r * std::pow(10.0, -m_random.Int(2, 7));
            const double dx = r * std::cos(a), dy = r * std::sin(a);
            local = {{cx - dx, cy - dy}, {cx + dx, cy + dy}, {cx + dx - w * dy / r, cy + dy + w * dx / r}};
            if (m_random.Chance(0.5))
                local.emplace_back(cx - dx - w * dy / r, cy - dy + w * dx / r);
            break;
        }
        case Shape::kNearCollinear:
            for (int i = 0, n = m_random.Int(3, 7); i < n; ++i)
                local.emplace_back(cx - r + 2 * r * i / (n - 1), cy + m_random.Real(-1e-7, 1e-7) * r);
            break;
        case Shape::kCount:
            break;
        }
        return Place(local);
    }

    Points Line()
    {
        Points local;
        for (int n = m_random.Int(2, 6); n > 0; --n)
            local.emplace_back(m_random.Real(0, 100), m_random.Real(0, 100));
        return Place(local);
    }

    Shape AnyShape() { return static_cast<Shape>(m_random.Int(0, static_cast<int>(Shape::kCount) - 1)); }
    Random& random() { return m_random; }

private:
    Points Place(const Points& local) const
    {
        Points placed;
        for (const AcGePoint2d& p : local)
            placed.emplace_back(m_frame.x0 + m_frame.scale * p.x, m_frame.y0 + m_frame.scale * p.y);
        return placed;
    }

    Random m_random;
    const Frame2& m_frame;
};

struct Drawn
{
    Points points;
    bool closed;
    std::string what;
};

// The drawing of one seed, as data, so that every call gets a fresh copy.
struct SeedDrawing
{
    std::vector<Drawn> areas, lines, cutters;
    double percent = 0.0;
};

SeedDrawing MakeSeedDrawing(int seed)
{
    const Frame2& frame = kFrames[seed % (sizeof(kFrames) / sizeof(kFrames[0]))];
    GeometryGenerator generator(static_cast<uint64_t>(seed) * 7919, frame);
    Random& random = generator.random();
    SeedDrawing drawing;
    for (int n = random.Int(1, 5); n > 0; --n)
    {
        const Shape shape = random.Chance(0.4) ? Shape::kConvex : generator.AnyShape();
        drawing.areas.push_back({generator.Polygon(shape), true, kShapeNames[static_cast<int>(shape)]});
    }
    for (int n = random.Int(0, 3); n > 0; --n)
        drawing.lines.push_back({generator.Line(), random.Chance(0.2), "line"});
    for (int n = random.Int(1, 3); n > 0; --n)
    {
        const Shape shape = random.Chance(0.5) ? Shape::kConvex : generator.AnyShape();
        drawing.cutters.push_back({generator.Polygon(shape), true, kShapeNames[static_cast<int>(shape)]});
    }
    static const double kPercents[] = {0.0, 10.0, 50.0, 90.0, -1.0, kNaN};
    drawing.percent = kPercents[random.Int(0, 5)];
    return drawing;
}

std::vector<AcDbObjectId> AddAll(const std::vector<Drawn>& items)
{
    std::vector<AcDbObjectId> ids;
    for (const Drawn& item : items)
        ids.push_back(AddTagged(item.points, item.closed));
    return ids;
}

std::string Describe(const SeedDrawing& d)
{
    std::string text;
    for (const auto* group : {&d.areas, &d.lines, &d.cutters})
    {
        text += group == &d.cutters ? " | cutters:" : (group == &d.lines ? " | lines:" : "areas:");
        for (const Drawn& item : *group)
            text += " " + item.what + "[" + std::to_string(item.points.size()) + "]";
    }
    return text;
}

class GeometrySweepTest : public qvltest::ModuleTest
{
};

TEST_F(GeometrySweepTest, EveryFunctionEndsSoundlyAndKeepsTheMaterial)
{
    int failingCalls = 0;
    int trimmed = 0; // trim calls that wrote something
    for (int seed = 1; seed <= kSeeds && failingCalls < 10; ++seed)
    {
        const SeedDrawing drawing = MakeSeedDrawing(seed);
        const Frame2& frame = kFrames[seed % (sizeof(kFrames) / sizeof(kFrames[0]))];
        for (const FunctionInfo& f : Functions())
        {
            qvlhost::NewDrawing();
            const std::vector<AcDbObjectId> areas = AddAll(drawing.areas);
            const std::vector<AcDbObjectId> lines = AddAll(drawing.lines);
            const std::vector<AcDbObjectId> cutters = AddAll(drawing.cutters);

            GroupCall call;
            call.function = &f;
            call.hasPercent = f.takesPercent;
            call.percent = drawing.percent;
            call.groupA = areas;
            call.groupA.insert(call.groupA.end(), lines.begin(), lines.end());
            // Every third seed names its first area and line twice: the trim
            // takes each entity once.
            if (f.family == Family::kTrim && seed % 3 == 0)
            {
                call.groupA.push_back(areas.front());
                if (!lines.empty())
                    call.groupA.push_back(lines.front());
            }
            if (f.groups == 1)
                call.groupA.insert(call.groupA.end(), cutters.begin(), cutters.end());
            else
            {
                call.groupB = cutters;
                if (f.family == Family::kSplit)
                    call.groupB.insert(call.groupB.end(), lines.begin(), lines.end());
            }

            const bool hadFailure = HasFailure();
            const std::size_t before = qvlhost::Drawing()->qvlAllIds().size();
            RunGroupCall(m_module, call,
                         "seed " + std::to_string(seed) + " (" + frame.name + "; " + Describe(drawing) + ")");
            trimmed += f.family == Family::kTrim && qvlhost::Drawing()->qvlAllIds().size() != before;
            if (!hadFailure && HasFailure())
                ++failingCalls;
        }
    }
    // The sweep reaches the cutting, not only the refusals of invalid input.
    EXPECT_GE(trimmed, 50);
}

} // namespace
