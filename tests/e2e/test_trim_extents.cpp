// The trims at extents doubles cannot resolve: where the check of a cut
// loses all precision (coordinates spanning 1e-284 to 1e150, lines 1e15
// long cut by areas reaching 1e150), the line or area stays as it is and is
// counted in the call's message, as for any failed overlay. Drawings found
// by fuzzing, run with every check of the robustness tests.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;

struct ExtentPolyline
{
    Points points;
    bool closed;
    bool first, second; // named in the first and the second group
    bool keptAsIs;      // the trim cannot check its cut at this scale
};

struct ExtentCase
{
    const char* name;
    const wchar_t* function;
    std::vector<ExtentPolyline> polylines;
};

void PrintTo(const ExtentCase& c, std::ostream* os)
{
    *os << c.name << " (" << Narrow(c.function) << ", " << c.polylines.size() << " polylines)";
}

const ExtentCase kExtentCases[] = {
    // The cutters reach 1e15 and one 1e150; the line P5, 2e15 long, was
    // written as pieces adding up to 1.8e134.
    {"KeepInsideAsLinesKeepsALine2e15LongCutByAnAreaReaching1e150",
     L"qvl_trim_6",
     {{{{1000000000.0, -999999000000000.0},
        {-999999000000000.0, 1000000005.0000001},
        {999999990.25, 1000000000.0},
        {1000000001.5, 1000000006.5}},
       true, true, true, false},
      {{{1000000000.0, 1e+150}, {1000000046.5, -999999000000000.0}, {999999990.0, 1000000000.0},
        {1000000001.5, 1000000006.5}},
       true, true, true, false},
      {{{1000000001.25, 999999990.0},
        {999999994.25, -999999000000000.0},
        {999999990.0, 1000000000.0},
        {1000000001.5, 1000000000.0},
        {1000000005.0, 1000000005.0},
        {1000000005.0, 1000000015.0},
        {999999990.0, 999999990.0}},
       false, true, false, true}}},
    // An area with a vertex at 2.3e77 clipped by a cutter 10 wide: the
    // check's sums rounded by 1e140, and a triangle outside the cutter was
    // kept as the inside part.
    {"KeepInsideKeepsAnAreaReaching2e77AsItIs",
     L"qvl_trim_3",
     {{{{1.344974617170544e-284, -0.75}, {2.2776778881471105e+77, 0.0}, {4.75, 32.0}, {20.0, 20.0}},
       true, true, false, true},
      {{{5.0, -10.0}, {10.0, 5.0}, {10.0, 31.5}, {5.0, 10.0}}, true, false, true, false}}},
    // The same area trimmed away by the cutter: no outside piece of it can
    // be checked either.
    {"TrimKeepsAnAreaReaching2e77AsItIs",
     L"qvl_trim_2",
     {{{{1.344974617170544e-284, -0.75}, {2.2776778881471105e+77, 0.0}, {4.75, 32.0}, {20.0, 20.0}},
       true, true, false, true},
      {{{5.0, -10.0}, {10.0, 5.0}, {10.0, 31.5}, {5.0, 10.0}}, true, false, true, false}}},
};

class TrimExtentTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<ExtentCase>
{
};

TEST_P(TrimExtentTest, LeavesWhatItCannotCheckAsItIs)
{
    const ExtentCase& c = GetParam();
    GroupCall call;
    for (const FunctionInfo& f : Functions())
        if (std::wstring(f.name) == c.function)
            call.function = &f;
    ASSERT_NE(call.function, nullptr);
    std::vector<AcDbObjectId> kept;
    for (const ExtentPolyline& p : c.polylines)
    {
        const AcDbObjectId id = AddTagged(p.points, p.closed);
        if (p.first)
            call.groupA.push_back(id);
        if (p.second)
            call.groupB.push_back(id);
        if (p.keptAsIs)
            kept.push_back(id);
    }
    const Snapshot before = TakeSnapshot();
    RunGroupCall(m_module, call, c.name);
    const Snapshot after = TakeSnapshot();

    // Each polyline that cannot be checked is still there, unchanged, and
    // nothing was written on its layer; the message counts it.
    for (const AcDbObjectId& id : kept)
    {
        const auto was = before.find(id.handle());
        const auto is = after.find(id.handle());
        ASSERT_TRUE(was != before.end() && is != after.end());
        EXPECT_FALSE(is->second.erased) << c.name << ": the polyline was erased";
        EXPECT_TRUE(is->second.SameContent(was->second)) << c.name << ": the polyline was changed";
        EXPECT_EQ(LivePolylinesOn(after, was->second.layer).size(), 1u) << c.name << ": pieces of it were written";
    }
    const std::vector<std::wstring> texts = qvltest::MessageTexts();
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_NE(texts.front().find(c.function), std::wstring::npos) << Narrow(texts.front());
}

INSTANTIATE_TEST_SUITE_P(Found, TrimExtentTest, ::testing::ValuesIn(kExtentCases),
                         [](const ::testing::TestParamInfo<ExtentCase>& info) { return info.param.name; });

} // namespace
