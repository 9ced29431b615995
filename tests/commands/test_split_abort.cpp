// An engine abort in the middle of a split, in process: the split stops at
// the area it was working on, answers no ids and keeps the faces written for
// earlier areas; the areas themselves stay as they were.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "QvlConvexHull.h"
#include "QvlFaultInjector.h"
#include "QvlOperationContext.h"
#include "QvlOperations.h"
#include "qvl_drawing_fixture.h"

namespace
{

using Points = std::vector<AcGePoint2d>;

struct AbortSite
{
    const char* name;
    QvlFaultSite site;
};

void PrintTo(const AbortSite& c, std::ostream* os)
{
    *os << c.name << " (fault site " << static_cast<int>(c.site) << ")";
}

class SplitAbort : public qvltest::DrawingTest, public ::testing::WithParamInterface<AbortSite>
{
protected:
    struct Drawn
    {
        AcDbObjectId first, second, line;
    };

    // Two areas side by side, each cut in two by one line.
    static Drawn Draw()
    {
        Drawn d;
        d.first = qvltest::AddRectangle(0, 0, 10, 10);
        d.second = qvltest::AddRectangle(20, 0, 30, 10);
        d.line = qvltest::AddPolyline({{-1, 5}, {31, 5}}, false);
        return d;
    }

    static int Split(const Drawn& d, bool both, QvlIdList& ids)
    {
        CQvlOperationContext context(kTrimNone, kClosedAsArea);
        QvlIdList areas{d.first};
        if (both)
            areas.push_back(d.second);
        context.LoadSelections(areas, QvlIdList{d.line});
        return SplitAreasByLines(context, ids);
    }

    // How often the split of the first area alone, and of both areas, pass
    // the site.
    static std::pair<int, int> Passages(QvlFaultSite site)
    {
        std::pair<int, int> counts;
        for (bool both : {false, true})
        {
            qvlhost::NewDrawing();
            const Drawn d = Draw();
            qvltest::ScopedFault never({site, 1 << 30, qvltest::FaultKind::kInt, kStatusAbort});
            QvlIdList ids;
            EXPECT_EQ(Split(d, both, ids), kStatusDone);
            (both ? counts.second : counts.first) = never.Passages();
        }
        qvlhost::NewDrawing();
        qvlhost::ClearRecords();
        return counts;
    }
};

TEST_P(SplitAbort, StopsAtTheAreaKeepsEarlierFacesAnswersNothing)
{
    const AbortSite& c = GetParam();
    const std::pair<int, int> passages = Passages(c.site);
    ASSERT_GT(passages.second, passages.first) << "the second area never reaches the site";

    const Drawn d = Draw();
    const std::vector<AcDbObjectId> before = qvltest::ModelSpaceEntities();
    QvlIdList ids;
    int status = 0;
    {
        // The first passage of the site while the second area is split.
        qvltest::ScopedFault abort({c.site, passages.first, qvltest::FaultKind::kInt, kStatusAbort});
        EXPECT_NO_THROW(status = Split(d, true, ids));
    }
    EXPECT_EQ(status, kStatusAbort);
    EXPECT_TRUE(ids.empty());
    EXPECT_TRUE(g_hullRegistry.empty());

    // The first area's two faces stay in the drawing; nothing of the second.
    const std::vector<AcDbObjectId> after = qvltest::ModelSpaceEntities();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_EQ(std::vector<AcDbObjectId>(after.begin(), after.begin() + 3), before);
    double area = 0.0;
    for (std::size_t i = before.size(); i < after.size(); ++i)
    {
        const Points face = qvltest::Vertices(after[i]);
        double twice = 0.0;
        for (std::size_t k = 0; k < face.size(); ++k)
        {
            const AcGePoint2d& a = face[k];
            const AcGePoint2d& b = face[(k + 1) % face.size()];
            twice += a.x * b.y - b.x * a.y;
            EXPECT_LE(a.x, 10.0) << c.name << ": a face of the second area was written";
        }
        area += std::fabs(twice) / 2.0;
    }
    EXPECT_NEAR(area, 100.0, 1e-9);
    // The areas and the line are untouched.
    EXPECT_EQ(qvltest::Vertices(d.first), (Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_EQ(qvltest::Vertices(d.second), (Points{{20, 0}, {30, 0}, {30, 10}, {20, 10}}));
    EXPECT_EQ(qvltest::Vertices(d.line), (Points{{-1, 5}, {31, 5}}));
}

const AbortSite kSites[] = {
    {"IntersectionSearch", QvlFaultSite::kSearchSequence},
    {"NodeNumbering", QvlFaultSite::kNetworkNumbering},
    {"EdgeBuild", QvlFaultSite::kNetworkEdges},
    {"Tracing", QvlFaultSite::kTraceStep},
};

INSTANTIATE_TEST_SUITE_P(Sites, SplitAbort, ::testing::ValuesIn(kSites),
                         [](const ::testing::TestParamInfo<AbortSite>& info) { return std::string(info.param.name); });

} // namespace
