// Trim and clip with the drawing refusing appends: at every append position
// of a call with several cutters (pieces of pieces included), in both modes,
// for areas and for lines.
//
// Whatever appends fail, every entity of the first group ends either as it
// was (then nothing written from it is left, and it is counted in the one
// message) or replaced by exactly the pieces a call without faults writes
// (same count, same total area or length within 1e-9, its properties and
// map entry). The answer names exactly the live pieces.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "test_trim_support.h"

namespace
{

using namespace qvltrimtest;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;
using qvltest::Vertices;

constexpr double kMaterialTol = 1e-9;
const std::wstring kAppendFailed = L"Error 400-0011";

struct Source
{
    Points points;
    bool closed;
};

// Four squares and an open line, each reached by at least one cutter; the
// cutters overlap, so later cutters cut the pieces of earlier ones.
const std::vector<Source> kSources = {
    {Rect(0, 0, 10, 10), true},
    {Rect(20, 0, 30, 10), true},
    {Rect(0, 20, 10, 30), true},
    {{{-5, 5}, {35, 5}}, false},
};
const std::vector<Points> kCutters = {
    Rect(5, -1, 15, 11),   // cuts the first square in two
    Rect(-1, -1, 2, 11),   // cuts the first square's outside piece again
    Rect(18, 4, 32, 6),    // splits the second square
    Rect(8, -5, 22, 1),    // cuts pieces of both
    Rect(3, 23, 7, 27),    // inside the third square: a piece with a hole
    Rect(-2, 18, 12, 22),  // cuts that piece again
};

struct RollbackCase
{
    const char* name;
    const wchar_t* function;
    bool closedAsLines; // the material of a closed polyline is its length
    bool keepInside;
};

const RollbackCase kCases[] = {
    {"EraseInside", L"qvl_trim_2", false, false},
    {"KeepInside", L"qvl_trim_3", false, true},
    {"EraseInsideAsLines", L"qvl_trim_5", true, false},
    {"KeepInsideAsLines", L"qvl_trim_6", true, true},
};

void PrintTo(const RollbackCase& c, std::ostream* os)
{
    *os << c.name;
}

// The live pieces of one source: count and material.
struct Material
{
    int count = 0;
    double amount = 0.0;
};

class TrimRollbackTest : public qvltest::ModuleTest, public ::testing::WithParamInterface<RollbackCase>
{
protected:
    struct Drawing
    {
        std::vector<AcDbObjectId> sources;
        std::vector<AcDbObjectId> cutters;
    };

    Drawing Draw()
    {
        qvlhost::NewDrawing();
        Drawing d;
        for (const Points& c : kCutters)
            d.cutters.push_back(AddArea(c));
        for (std::size_t k = 0; k < kSources.size(); ++k)
        {
            AcDbPolyline* polyline = qvlhost::MakePolyline(kSources[k].points, kSources[k].closed);
            polyline->setLayer(LayerName(k).c_str());
            polyline->setColorIndex(static_cast<int>(10 + k));
            const AcDbObjectId id = qvlhost::AddEntity(polyline);
            AcDbXrecord record;
            record.setData({L"map-" + std::to_wstring(k)});
            qvlhost::SetExtensionEntry(id, L"Orrin_Mapfile", record);
            d.sources.push_back(id);
        }
        return d;
    }

    static std::wstring LayerName(std::size_t k) { return L"S" + std::to_wstring(k); }

    double MaterialOf(AcDbObjectId id) const
    {
        if (IsClosed(id) && !GetParam().closedAsLines)
            return AreaOf(id);
        Points chain = Vertices(id);
        if (IsClosed(id))
            chain.push_back(chain.front());
        double length = 0.0;
        for (std::size_t i = 1; i < chain.size(); ++i)
            length += chain[i - 1].distanceTo(chain[i]);
        return length;
    }

    // Runs the call; returns the live pieces of each source, by source.
    std::vector<Material> RunCall(const Drawing& d, const std::vector<AcDbObjectId>& before,
                                  std::vector<AcDbObjectId>& answer, std::vector<AcDbObjectId>& pieces)
    {
        Call(GetParam().function, {Names(d.sources), Names(d.cutters)});
        answer = AnswerIds();
        qvlhost::ClearFaults();
        std::vector<Material> material(kSources.size());
        pieces.clear();
        for (const AcDbObjectId& id : ModelSpaceEntities())
        {
            if (std::find(before.begin(), before.end(), id) != before.end())
                continue;
            pieces.push_back(id);
            const std::wstring layer(Peek(id)->layer());
            for (std::size_t k = 0; k < kSources.size(); ++k)
                if (layer == LayerName(k))
                {
                    ++material[k].count;
                    material[k].amount += MaterialOf(id);
                }
        }
        return material;
    }
};

TEST_P(TrimRollbackTest, EverySourceIsKeptWholeOrReplacedByItsPieces)
{
    const RollbackCase& c = GetParam();

    // The call without faults.
    std::vector<Material> expected;
    {
        const Drawing d = Draw();
        const std::vector<AcDbObjectId> before = ModelSpaceEntities();
        std::vector<AcDbObjectId> answer, pieces;
        expected = RunCall(d, before, answer, pieces);
        for (const AcDbObjectId& id : d.sources)
            ASSERT_TRUE(id.isErased()) << "every source is reached by a cutter";
        ASSERT_TRUE(MessageTexts().empty());
    }

    // One append failing at each position, then every append from there on.
    int positions = 0;
    for (int count : {1, -1})
        for (int skip = 0;; ++skip)
        {
            const std::string label = "append " + std::to_string(skip) + (count < 0 ? " and all after" : " alone");
            SCOPED_TRACE(label);
            const Drawing d = Draw();
            const std::vector<AcDbObjectId> before = ModelSpaceEntities();
            qvlhost::ClearRecords();
            qvlhost::InjectFault(qvlhost::FaultRule(qvlhost::Fault::kFailAppend, skip, count));
            std::vector<AcDbObjectId> answer, pieces;
            const std::vector<Material> material = RunCall(d, before, answer, pieces);
            const std::vector<std::wstring> messages = MessageTexts();
            if (std::find(messages.begin(), messages.end(), kAppendFailed) == messages.end())
            {
                // The fault did not fire: the call wrote fewer pieces.
                EXPECT_GT(skip, 0);
                break;
            }
            ++positions;

            int keptWhole = 0;
            for (std::size_t k = 0; k < kSources.size(); ++k)
            {
                SCOPED_TRACE("source S" + std::to_string(k));
                const AcDbObjectId source = d.sources[k];
                if (!source.isErased())
                {
                    ++keptWhole;
                    EXPECT_TRUE(SameRing(Vertices(source), kSources[k].points) ||
                                SameChain(Vertices(source), kSources[k].points));
                    EXPECT_EQ(0, material[k].count) << "pieces left next to the source they come from";
                }
                else
                {
                    EXPECT_EQ(expected[k].count, material[k].count);
                    EXPECT_NEAR(expected[k].amount, material[k].amount, kMaterialTol);
                }
            }
            // Every piece comes from a source: its layer, colour and map
            // entry (areas only).
            for (const AcDbObjectId& id : pieces)
            {
                const AcDbPolyline* p = Peek(id);
                const std::wstring layer(p->layer());
                ASSERT_EQ(L'S', layer[0]) << "a piece without its source's properties";
                const std::size_t k = std::stoul(std::string(layer.begin() + 1, layer.end()));
                EXPECT_EQ(static_cast<int>(10 + k), p->colorIndex());
                bool found = false;
                const std::vector<std::wstring> entry = ExtensionEntry(id, L"Orrin_Mapfile", found);
                if (p->isClosed())
                {
                    EXPECT_TRUE(found) << "area piece of S" << k << " without its map entry";
                    EXPECT_EQ(std::vector<std::wstring>{L"map-" + std::to_wstring(k)}, entry);
                }
            }
            // The answer names the live pieces, and only them.
            std::vector<AcDbObjectId> sortedAnswer = answer, sortedPieces = pieces;
            std::sort(sortedAnswer.begin(), sortedAnswer.end());
            std::sort(sortedPieces.begin(), sortedPieces.end());
            EXPECT_EQ(sortedPieces, sortedAnswer);
            // The sources kept are counted in the one message.
            const std::wstring leftOut = std::wstring(c.function) +
                                         L": Оставлено без изменений полилиний (недопустимых или с ошибкой "
                                         L"построения): " +
                                         std::to_wstring(keptWhole);
            EXPECT_EQ(keptWhole > 0 ? 1 : 0, std::count(messages.begin(), messages.end(), leftOut));
            EXPECT_GT(keptWhole, 0) << "a failed append keeps its source";
        }
    // Pieces of pieces are written too: more appends than sources.
    EXPECT_GT(positions, 2 * static_cast<int>(kSources.size()));
}

INSTANTIATE_TEST_SUITE_P(Modes, TrimRollbackTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RollbackCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
