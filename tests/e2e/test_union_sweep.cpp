// Differential sweep of qvl_trim_1: seeded layouts (qvl_union_layouts.h) at
// the origin and at 1e6 and 1e8, each answer judged against the independent
// union measure (qvl_union_checks.h). A slice runs in every build; the full
// sweep runs when QVL_UNION_SWEEP_DRAWS names its size (20 000 draws and
// more locally) and prints its counts by layout.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_union_answer_checks.h"
#include "qvl_union_layouts.h"

namespace
{

using qvlhost::LispValue;
using qvlunion::LayoutKind;

const double kOrigins[] = {0.0, 1e6, 1e8};
constexpr int kKinds = static_cast<int>(LayoutKind::kCount);

struct SweepCounts
{
    long draws = 0;
    long faulty = 0;
    long ambiguous = 0; // draws with an overlap the doubles cannot decide
    long merged = 0;    // draws with a group of two or more areas
};

std::string DrawText(const std::vector<qvloracle::Ring>& areas)
{
    std::ostringstream out;
    out.precision(17);
    for (const qvloracle::Ring& r : areas)
    {
        out << "POLYGON((";
        for (std::size_t k = 0; k <= r.size(); ++k)
            out << (k ? "," : "") << r[k % r.size()].x << " " << r[k % r.size()].y;
        out << "))\n";
    }
    return out.str();
}

class UnionSweepTest : public qvltest::ModuleTest
{
protected:
    // Runs draws [first, first + count) and fails the test for each faulty
    // one (printing the first few in full).
    void Sweep(long first, long count, bool print)
    {
        std::vector<SweepCounts> byKind(kKinds);
        int printed = 0;
        for (long s = first; s < first + count; ++s)
        {
            const LayoutKind kind = static_cast<LayoutKind>(s % kKinds);
            const double origin = kOrigins[(s / kKinds) % 3];
            qvlrobust::Random rnd(static_cast<uint64_t>(s) * 7919u + 17u);
            const std::vector<qvloracle::Ring> drawn = qvlunion::DrawLayout(kind, rnd, origin);

            qvlhost::NewDrawing();
            qvlhost::ClearRecords();
            std::vector<AcDbObjectId> ids;
            std::vector<qvloracle::Polygon> areas;
            for (const qvloracle::Ring& r : drawn)
            {
                qvltest::Points points;
                for (const qvloracle::Pt& p : r)
                    points.emplace_back(p.x, p.y);
                // Only valid areas take part (the union leaves the others
                // out silently).
                if (!qvlrobust::IsValidArea(points))
                    continue;
                ids.push_back(qvltest::AddPolyline(points, true));
                areas.push_back({r, {}});
            }
            if (ids.empty())
                continue; // nothing drawn: no call to make
            const std::size_t before = qvltest::ModelSpaceEntities().size();
            const LispValue answer = Call(L"qvl_trim_1", {qvltest::Names(ids)});
            const qvltest::UnionAnswer got = qvltest::ReadUnionAnswer(answer, ids, before);
            const qvloracle::UnionVerdict v = qvloracle::JudgeUnion(areas, qvltest::OracleAnswer(got));

            SweepCounts& c = byKind[static_cast<int>(kind)];
            ++c.draws;
            c.ambiguous += v.ambiguous ? 1 : 0;
            c.merged += v.groups > 0 ? 1 : 0;
            if (!v.faults.empty() || !qvltest::MessageTexts().empty())
            {
                ++c.faulty;
                std::ostringstream what;
                what << "draw " << s << " (" << qvlunion::LayoutName(kind) << " at " << origin << ")";
                for (const std::string& f : v.faults)
                    what << "; " << f;
                for (const std::wstring& m : qvltest::MessageTexts())
                    what << "; message box \"" << std::string(m.begin(), m.end()) << "\"";
                for (const std::wstring& m : qvlhost::DebugOutput())
                    what << "; debugger: \"" << std::string(m.begin(), m.end()) << "\"";
                if (printed++ < 8)
                    ADD_FAILURE() << what.str() << "\n" << DrawText(drawn);
                else if (print)
                    std::printf("%s\n", what.str().c_str());
            }
        }
        SweepCounts all;
        for (int k = 0; k < kKinds; ++k)
        {
            const SweepCounts& c = byKind[k];
            all.draws += c.draws, all.faulty += c.faulty, all.ambiguous += c.ambiguous, all.merged += c.merged;
            if (print)
                std::printf("%-18s draws %6ld faulty %5ld ambiguous %5ld merging %6ld\n",
                            qvlunion::LayoutName(static_cast<LayoutKind>(k)), c.draws, c.faulty, c.ambiguous,
                            c.merged);
        }
        std::printf("union sweep: %ld draws from %ld, %ld faulty, %ld ambiguous, %ld merging\n", all.draws, first,
                    all.faulty, all.ambiguous, all.merged);
        EXPECT_EQ(all.faulty, 0);
    }
};

// The slice of every build: the first 600 draws, 50 of each layout, each at
// the three origins.
TEST_F(UnionSweepTest, SeededSlice)
{
    Sweep(0, 600, false);
}

// The full sweep, sized by QVL_UNION_SWEEP_DRAWS (and started at
// QVL_UNION_SWEEP_FIRST, 0 by default).
TEST_F(UnionSweepTest, FullSweepWhenAsked)
{
    const char* size = std::getenv("QVL_UNION_SWEEP_DRAWS");
    if (!size || std::atol(size) <= 0)
        GTEST_SKIP() << "set QVL_UNION_SWEEP_DRAWS to run the full sweep";
    const char* first = std::getenv("QVL_UNION_SWEEP_FIRST");
    Sweep(first ? std::atol(first) : 0, std::atol(size), true);
}

} // namespace
