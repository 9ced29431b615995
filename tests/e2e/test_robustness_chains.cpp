// Pseudo-random argument chains against every function code, through the
// loaded module.
//
// A fixed set of seeds makes 300 chains of every kind of result-buffer node:
// brackets balanced or not, entity names of polylines (sound and invalid),
// of erased entities, of other classes and of non-entities, of handles that
// name nothing and of another drawing; reals (NaN and infinities too),
// integers, strings, points, selection sets, nil, T, dotted-pair ends. Most
// are short, some have thousands of nodes or nest brackets thousands deep;
// about half follow the shape of a real call with some noise. Every chain
// goes to the function codes 0 to 8 and to codes that do not exist, each
// time on a fresh copy of one drawing.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"
#include "qvl_robust_checks.h"

namespace
{

using namespace qvlrobust;

constexpr int kCases = 300;
const short kCodes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, -1, 9, 1000, -32768, 32767};

// The drawing every chain is run on: sound areas, lines and cutters, and
// every kind of entity a user can name by mistake. Returns the handles of all
// objects of the drawing, entities or not.
std::vector<int64_t> AddChainDrawing()
{
    AddTagged(Square(0, 0, 10), true);
    AddTagged(Square(5, 5, 10), true);
    AddTagged({{-5, 3}, {25, 3}, {25, 12}}, false);
    AddTagged({{3, -20}, {7, -20}, {7, 30}, {3, 30}}, true);
    AddTagged(Square(-10, -10, 40), true);
    AddTagged(Square(12, -2, 2), true);
    AddTagged({{0, 0}, {10, 10}, {10, 0}, {0, 10}}, true);                 // bow-tie
    AddTagged({{0, 0}, {10, 0}, {kNaN, 5}, {10, 10}, {0, 10}}, true);     // not a number
    AddTagged({{-1, 1}, {kInf, 1}}, false);                                // infinite
    AddTagged({{1, 1}, {9, 9}}, true);                                     // two vertices
    AddTagged({}, true);                                                   // none
    AddTagged({{1, 1}, {1, 1}, {8, 1}, {8, 8}, {1, 8}, {1, 8}}, true);     // repeated
    AddTagged({{0, 0}, {10, 0}, {10, 10}, {5, 10}, {5, 20}, {5, 10}}, true); // spike
    AddTagged<AcDbQvlDerivedPolyline>(Square(2, 2, 4), true);
    auto* line = new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(10, 10, 0));
    line->setLayer(L"Line");
    qvlhost::AddEntity(line);
    auto* circle = new AcDbCircle(AcGePoint3d(5, 5, 0), 4);
    circle->setLayer(L"Circle");
    qvlhost::AddEntity(circle);
    const AcDbObjectId erased = AddTagged(Square(1, 1, 3), true);
    EraseNow(erased);
    const AcDbObjectId mapped = AddTagged(Square(4, 4, 4), true);
    AcDbXrecord record;
    record.setData({L"map"});
    qvlhost::SetExtensionEntry(mapped, L"Orrin_Mapfile", record);

    std::vector<int64_t> handles;
    for (const AcDbObjectId& id : qvlhost::Drawing()->qvlAllIds())
        handles.push_back(id.handle());
    return handles;
}

// One node of a generated chain, independent of the drawing it is written
// for: names refer to the drawing's objects by position.
struct NodeRecipe
{
    enum Kind
    {
        kOpen,
        kClose,
        kObjectName,  // value: position among the drawing's objects
        kUnknownName, // value: a handle that names nothing
        kForeignName, // value: position; the name carries another drawing's number
        kReal,
        kOther, // value: the node type
    };
    Kind kind;
    int64_t value = 0;
    double real = 0.0;
};

class ChainGenerator
{
public:
    ChainGenerator(uint64_t seed, std::size_t objects) : m_random(seed), m_objects(objects) {}

    std::vector<NodeRecipe> Make()
    {
        std::vector<NodeRecipe> nodes;
        const int shape = m_random.Int(0, 99);
        if (shape < 48)
            MakeCallLike(nodes);
        else if (shape < 88)
            for (int n = m_random.Int(0, 40); n > 0; --n)
                nodes.push_back(AnyNode(0.3));
        else if (shape < 95)
            for (int n = m_random.Int(200, 3000); n > 0; --n)
                nodes.push_back(AnyNode(0.01));
        else
            MakeDeep(nodes);
        return nodes;
    }

private:
    NodeRecipe Name()
    {
        return NodeRecipe{NodeRecipe::kObjectName, static_cast<int64_t>(m_random.Next() % m_objects)};
    }

    NodeRecipe AnyNode(double nameShare)
    {
        if (m_random.Chance(nameShare))
            return Name();
        static const int kOtherTypes[] = {RTSHORT, RTLONG, RTSTR, RTNIL, RTT,    RTPOINT,
                                          RT3DPOINT, RTPICKS, RTDOTE, RTVOID, RTANG};
        static const int64_t kUnknown[] = {0, -1, 999999, std::numeric_limits<int64_t>::max(),
                                           std::numeric_limits<int64_t>::min()};
        switch (m_random.Int(0, 9))
        {
        case 0:
        case 1:
            return NodeRecipe{NodeRecipe::kOpen};
        case 2:
        case 3:
            return NodeRecipe{NodeRecipe::kClose};
        case 4:
            return NodeRecipe{NodeRecipe::kUnknownName, kUnknown[m_random.Int(0, 4)]};
        case 5:
            return NodeRecipe{NodeRecipe::kForeignName, static_cast<int64_t>(m_random.Next() % m_objects)};
        case 6:
        case 7:
            return NodeRecipe{NodeRecipe::kReal, 0, AnyReal()};
        default:
            return NodeRecipe{NodeRecipe::kOther, kOtherTypes[m_random.Int(0, 10)]};
        }
    }

    double AnyReal()
    {
        static const double kReals[] = {0.0,
                                        -0.0,
                                        25.0,
                                        50.0,
                                        100.0,
                                        1e-6,
                                        -5.0,
                                        kNaN,
                                        kInf,
                                        -kInf,
                                        std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::denorm_min()};
        return m_random.Chance(0.2) ? m_random.Real(-200.0, 200.0) : kReals[m_random.Int(0, 11)];
    }

    // Groups of names as a real call has them, with noise: stray nodes,
    // a missing closing bracket now and then, reals before or after.
    void MakeCallLike(std::vector<NodeRecipe>& nodes)
    {
        static const int kGroups[] = {0, 1, 1, 2, 2, 2, 2, 3, 4};
        const int groups = kGroups[m_random.Int(0, 8)];
        if (m_random.Chance(0.2))
            nodes.push_back(NodeRecipe{NodeRecipe::kReal, 0, AnyReal()});
        for (int g = 0; g < groups; ++g)
        {
            nodes.push_back(NodeRecipe{NodeRecipe::kOpen});
            for (int n = m_random.Int(0, 7); n > 0; --n)
                nodes.push_back(m_random.Chance(0.85) ? Name() : AnyNode(0.0));
            if (!m_random.Chance(0.1))
                nodes.push_back(NodeRecipe{NodeRecipe::kClose});
        }
        for (int n = m_random.Int(0, 2); n > 0; --n)
            nodes.push_back(NodeRecipe{NodeRecipe::kReal, 0, AnyReal()});
        if (m_random.Chance(0.3))
            nodes.push_back(AnyNode(0.3));
    }

    // Brackets nested deep, with names inside, closed partly or fully.
    void MakeDeep(std::vector<NodeRecipe>& nodes)
    {
        const int depth = m_random.Int(50, 2500);
        for (int d = 0; d < depth; ++d)
        {
            nodes.push_back(NodeRecipe{NodeRecipe::kOpen});
            if (m_random.Chance(0.02))
                nodes.push_back(Name());
        }
        for (int d = m_random.Chance(0.5) ? depth : m_random.Int(0, depth); d > 0; --d)
            nodes.push_back(NodeRecipe{NodeRecipe::kClose});
        if (m_random.Chance(0.5))
            nodes.push_back(NodeRecipe{NodeRecipe::kReal, 0, 10.0});
    }

    Random m_random;
    std::size_t m_objects;
};

// Writes the chain for the current drawing; `named` receives the handles of
// its objects that the chain names in this drawing.
void Write(const std::vector<NodeRecipe>& nodes, const std::vector<int64_t>& handles, Chain& chain,
           std::set<int64_t>& named)
{
    const int64_t serial = qvlhost::Drawing()->qvlSerial();
    for (const NodeRecipe& node : nodes)
        switch (node.kind)
        {
        case NodeRecipe::kOpen:
            chain.Open();
            break;
        case NodeRecipe::kClose:
            chain.Close();
            break;
        case NodeRecipe::kObjectName:
            chain.Name(handles[node.value], serial);
            named.insert(handles[node.value]);
            break;
        case NodeRecipe::kUnknownName:
            chain.Name(node.value, serial);
            break;
        case NodeRecipe::kForeignName:
            chain.Name(handles[node.value], serial + 1);
            break;
        case NodeRecipe::kReal:
            chain.Real(node.real);
            break;
        case NodeRecipe::kOther:
            chain.Other(static_cast<int>(node.value));
            break;
        }
}

class ChainTest : public qvltest::ModuleTest
{
};

TEST_F(ChainTest, EveryCodeEndsSoundlyForRandomArgumentChains)
{
    int failingCalls = 0;
    std::map<short, int> reached; // calls that got past the argument checks, by code
    for (int seed = 1; seed <= kCases && failingCalls < 10; ++seed)
    {
        qvlhost::NewDrawing();
        const std::size_t objects = AddChainDrawing().size();
        ChainGenerator generator(static_cast<uint64_t>(seed), objects);
        const std::vector<NodeRecipe> nodes = generator.Make();

        for (short code : kCodes)
        {
            qvlhost::NewDrawing();
            const std::vector<int64_t> handles = AddChainDrawing();
            Chain chain;
            std::set<int64_t> named;
            Write(nodes, handles, chain, named);
            const std::string label = "seed " + std::to_string(seed) + " code " + std::to_string(code) + " (" +
                                      std::to_string(chain.size()) + " nodes): " + chain.text(300);

            const bool hadFailure = HasFailure();
            const Snapshot before = TakeSnapshot();
            const CallOutcome outcome = InvokeChecked(m_module, code, chain.get(), label);
            bool refused = !outcome.answerSet;
            for (const std::wstring& text : qvltest::MessageTexts())
                refused = refused || text.find(L"Недопустимое количество") != std::wstring::npos;
            reached[code] += !refused;
            // Only a trim function may erase, and only polylines it was
            // given and finds valid; nothing else changes.
            const FunctionInfo* f = FunctionByCode(code);
            ExpectEntitiesKept(
                before, TakeSnapshot(),
                [&](int64_t handle, const EntityState& was) {
                    return f && named.count(handle) && TrimMayErase(*f, was);
                },
                label);
            if (!hadFailure && HasFailure())
                ++failingCalls;
        }
    }
    // Enough chains get through the argument checks to the operation.
    for (short code = 0; code <= 8; ++code)
        EXPECT_GE(reached[code], 30) << "code " << code << " ran its operation only " << reached[code] << " times";
}

// The chains differ: the generator is not stuck on one shape.
TEST(ChainGeneratorTest, MakesChainsOfEveryShape)
{
    std::set<std::size_t> sizes;
    int deep = 0, large = 0, empty = 0;
    for (int seed = 1; seed <= kCases; ++seed)
    {
        ChainGenerator generator(static_cast<uint64_t>(seed), 30);
        const std::vector<NodeRecipe> nodes = generator.Make();
        sizes.insert(nodes.size());
        empty += nodes.empty();
        large += nodes.size() >= 200;
        std::size_t opens = 0;
        for (const NodeRecipe& n : nodes)
            opens += n.kind == NodeRecipe::kOpen;
        deep += opens >= 50;
    }
    EXPECT_GT(sizes.size(), 60u);
    EXPECT_GT(empty, 0);
    EXPECT_GT(large, 10);
    EXPECT_GT(deep, 5);
}

} // namespace
