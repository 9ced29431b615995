// The LISP side of the commands, in process: parsing argument chains into
// groups (and reals), the selection percentage, the answer chains and the
// guard that keeps exceptions inside a handler.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "QvlLispFunctions.h"
#include "qvl_drawing_fixture.h"

namespace
{

using qvlhost::LispValue;
using qvltest::AddRectangle;

// Adds four unit squares, 3 apart along x, that the tests name by index.
class LispFunctionsTest : public qvltest::DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        for (int i = 0; i < 4; ++i)
            m_ids.push_back(AddRectangle(3.0 * i, 0, 3.0 * i + 1, 1));
        // The count is taken after the squares are added, so that only buffers made by the test
        // body are checked against it.
        m_resbufsAtStart = qvlhost::LiveResbufCount();
    }

    void TearDown() override
    {
        // Every chain a test builds or receives must be released by the end of the test.
        EXPECT_EQ(qvlhost::LiveResbufCount(), m_resbufsAtStart) << "result buffers leaked";
        DrawingTest::TearDown();
    }

    std::vector<AcDbObjectId> m_ids;
    long m_resbufsAtStart = 0;
};

// Releases the whole list from its head, so a Chain owns every node linked after it.
struct ReleaseChain
{
    void operator()(resbuf* chain) const { acutRelRb(chain); }
};
using Chain = std::unique_ptr<resbuf, ReleaseChain>;

// One node of an argument chain written by a test. Entities are named by
// index into the fixture's entities; kUnknownEntity names nothing.
enum : int
{
    kNoEntity = -1,
    kUnknownEntity = -2,
};

// Only the fields that belong to the type are read: entity for RTENAME and real for RTREAL.
struct Token
{
    short type;
    int entity = kNoEntity;
    double real = 0.0;
};

Token LB{RTLB};
Token LE{RTLE};
Token Name(int entity)
{
    return Token{RTENAME, entity};
}
Token Real(double value)
{
    return Token{RTREAL, kNoEntity, value};
}

// Makes one or more nodes per token and links them in token order. The payloads of RTSHORT, RTSTR
// and RTPOINT are fixed, because the parser looks only at their types.
Chain BuildChain(const std::vector<Token>& tokens, const std::vector<AcDbObjectId>& ids)
{
    resbuf* head = nullptr;
    resbuf* tail = nullptr;
    for (const Token& token : tokens)
    {
        resbuf* node = nullptr;
        switch (token.type)
        {
        case RTENAME:
            if (token.entity == kUnknownEntity)
            {
                // The name the parser is expected to skip, since it stands for none of the
                // fixture's entities.
                node = qvlhost::BuildArgs({LispValue::EnameHandle(987654)});
            }
            else
            {
                ads_name name = {0, 0};
                // ids.at throws if a test names an index beyond the fixture's four entities.
                EXPECT_EQ(acdbGetAdsName(name, ids.at(token.entity)), Acad::eOk);
                node = acutBuildList(RTENAME, name, 0);
            }
            break;
        case RTREAL:
            node = acutBuildList(RTREAL, token.real, 0);
            break;
        case RTSHORT:
            node = acutBuildList(RTSHORT, 7, 0);
            break;
        case RTSTR:
            node = acutBuildList(RTSTR, L"text", 0);
            break;
        case RTPOINT:
        {
            const double point[3] = {1.0, 2.0, 0.0};
            node = acutBuildList(RTPOINT, point, 0);
            break;
        }
        default:
            // Covers the types that carry no value, such as RTLB, RTLE, RTNIL, RTT and RTDOTE.
            node = acutBuildList(token.type, 0);
            break;
        }
        EXPECT_NE(node, nullptr) << "type " << token.type;
        // A node that failed to build is left out, and the chain is still linked from the nodes
        // that did build.
        if (!node)
            continue;
        (tail ? tail->rbnext : head) = node;
        tail = node;
        // Moves to the true end of the chain, so the next token is appended after every node this
        // builder returned.
        while (tail->rbnext)
            tail = tail->rbnext;
    }
    return Chain(head);
}

// The exact line that ParseIdGroups writes to the debug output for each node type it skips.
std::wstring RestypeLine(int type)
{
    return L"\nDefault Restype: <" + std::to_wstring(type) + L">";
}

using Groups = std::vector<std::vector<int>>;

// Turns the parsed ids back into fixture indices so that cases can be written as small numbers; an
// id that is not in the fixture becomes -1.
Groups ToIndices(const QvlIdGroups& groups, const std::vector<AcDbObjectId>& ids)
{
    Groups result;
    for (const QvlIdList& group : groups)
    {
        result.emplace_back();
        for (const AcDbObjectId& id : group)
        {
            int index = -1;
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (ids[i] == id)
                    index = static_cast<int>(i);
            result.back().push_back(index);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Parsing

struct ParseCase
{
    const char* name;
    std::vector<Token> tokens;
    Groups groups;
    std::vector<int> restypeLines; // written by ParseIdGroups
    std::vector<double> reals;     // collected by ParseIdGroupsAndReals
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name << " (" << c.tokens.size() << " tokens)";
}

class ParseTest : public LispFunctionsTest, public ::testing::WithParamInterface<ParseCase>
{
};

TEST_P(ParseTest, ParseIdGroupsOpensAGroupPerBracketAndSkipsTheRest)
{
    const ParseCase& c = GetParam();
    Chain chain = BuildChain(c.tokens, m_ids);
    QvlIdGroups groups;
    EXPECT_EQ(ParseIdGroups(chain.get(), groups), kStatusDone);

    EXPECT_EQ(ToIndices(groups, m_ids), c.groups);
    std::vector<std::wstring> lines;
    for (int type : c.restypeLines)
        lines.push_back(RestypeLine(type));
    // The skipped types must be reported in order, one line each, and with no message box.
    EXPECT_EQ(qvlhost::DebugOutput(), lines);
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
}

// Reals are collected here instead of being reported, which is why the expected lines leave RTREAL
// out.
TEST_P(ParseTest, ParseIdGroupsAndRealsAlsoCollectsTheRealsSilently)
{
    const ParseCase& c = GetParam();
    Chain chain = BuildChain(c.tokens, m_ids);
    QvlIdGroups groups;
    std::list<double> reals;
    EXPECT_EQ(ParseIdGroupsAndReals(chain.get(), reals, groups), kStatusDone);

    EXPECT_EQ(ToIndices(groups, m_ids), c.groups);
    EXPECT_EQ(std::vector<double>(reals.begin(), reals.end()), c.reals);
    std::vector<std::wstring> lines;
    for (int type : c.restypeLines)
        if (type != RTREAL)
            lines.push_back(RestypeLine(type));
    EXPECT_EQ(qvlhost::DebugOutput(), lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTest,
    ::testing::Values(
        ParseCase{"Empty", {}, {}, {}, {}},
        ParseCase{"TwoGroups", {LB, Name(0), Name(1), LE, LB, Name(2), LE}, {{0, 1}, {2}}, {}, {}},
        // The parser keeps the empty group; the handler drops it.
        ParseCase{"EmptyMiddleGroup", {LB, Name(0), LE, LB, LE, LB, Name(2), LE}, {{0}, {}, {2}}, {}, {}},
        // ((a) b): two groups opened, a goes to the inner one, b lies outside
        // any group once the inner list is closed.
        ParseCase{"NestedList", {LB, LB, Name(0), LE, Name(1), LE}, {{}, {0}}, {}, {}},
        ParseCase{"NamesOutsideAnyGroup", {Name(0), LB, Name(1), LE, Name(2)}, {{1}}, {}, {}},
        ParseCase{"CloseWithoutOpen", {LE, Name(0), LB, Name(1), LE}, {{1}}, {}, {}},
        ParseCase{"UnknownNamesAreSkipped", {LB, Token{RTENAME, kUnknownEntity}, Name(3), LE}, {{3}}, {}, {}},
        ParseCase{"GroupOfUnknownNamesStaysEmpty", {LB, Token{RTENAME, kUnknownEntity}, LE}, {{}}, {}, {}},
        ParseCase{"NameTwice", {LB, Name(2), Name(2), LE}, {{2, 2}}, {}, {}},
        ParseCase{"NilAndShort", {LB, Name(0), LE, Token{RTNIL}, Token{RTSHORT}}, {{0}}, {RTNIL, RTSHORT}, {}},
        ParseCase{"OtherTypesInsideAGroup",
                  {LB, Name(0), Token{RTSTR}, Token{RTT}, Token{RTPOINT}, Name(1), LE},
                  {{0, 1}},
                  {RTSTR, RTT, RTPOINT},
                  {}},
        ParseCase{"DottedPair", {LB, Name(0), Token{RTDOTE}, LE}, {{0}}, {RTDOTE}, {}},
        ParseCase{"RealsOutsideGroups", {LB, Name(0), LE, Real(25.0), Real(40.0)}, {{0}}, {RTREAL, RTREAL},
                  {25.0, 40.0}},
        ParseCase{"RealInsideAGroup", {LB, Name(0), Real(1.5), Name(1), LE}, {{0, 1}}, {RTREAL}, {1.5}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Both parsers append: the group that was already present stays first, and the new real follows
// 5.0.
TEST_F(LispFunctionsTest, ParsingAppendsToTheGroupsItIsGiven)
{
    Chain chain = BuildChain({LB, Name(1), LE}, m_ids);
    QvlIdGroups groups = {{m_ids[0]}};
    ParseIdGroups(chain.get(), groups);
    EXPECT_EQ(ToIndices(groups, m_ids), (Groups{{0}, {1}}));

    std::list<double> reals = {5.0};
    Chain withReal = BuildChain({Real(6.0)}, m_ids);
    ParseIdGroupsAndReals(withReal.get(), reals, groups);
    EXPECT_EQ(std::vector<double>(reals.begin(), reals.end()), (std::vector<double>{5.0, 6.0}));
}

// A name taken before NewDrawing belongs to the previous drawing. It must be dropped without a
// debug line, while the name from the current drawing is kept.
TEST_F(LispFunctionsTest, NamesOfAnotherDrawingAreSkipped)
{
    ads_name stale = {0, 0};
    acdbGetAdsName(stale, m_ids[0]);
    qvlhost::NewDrawing();
    const AcDbObjectId fresh = AddRectangle(0, 0, 1, 1);
    ads_name current = {0, 0};
    acdbGetAdsName(current, fresh);

    Chain chain(acutBuildList(RTLB, RTENAME, stale, RTENAME, current, RTLE, 0));
    QvlIdGroups groups;
    ParseIdGroups(chain.get(), groups);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups.front(), QvlIdList{fresh});
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
}

// ---------------------------------------------------------------------------
// Selection percentage

TEST(SelectionPercent, TakesTheFirstRealAndReplacesZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::vector<double> reals;
        bool given;
        double percent;
    };
    // Only the first real counts: {0, 30} gives kMinPercent, not 30. Zero and negative zero are
    // both replaced, a negative value is passed on unchanged, and an empty list reports that no
    // percentage was given.
    const Case cases[] = {
        {{}, false, 0.0},         {{0.0}, true, kMinPercent}, {{-0.0}, true, kMinPercent},
        {{25.0, 40.0}, true, 25.0}, {{-5.0}, true, -5.0},     {{0.0, 30.0}, true, kMinPercent},
        {{1e-9}, true, 1e-9},
    };
    for (const Case& c : cases)
    {
        // A sentinel value; it is compared only when a percentage was given.
        double percent = 123.0;
        const std::list<double> reals(c.reals.begin(), c.reals.end());
        EXPECT_EQ(SelectionPercent(reals, percent), c.given);
        if (c.given)
        {
            EXPECT_EQ(percent, c.percent) << c.reals.front();
        }
    }
    double percent = 0.0;
    EXPECT_TRUE(SelectionPercent({nan}, percent));
    EXPECT_TRUE(std::isnan(percent)) << "a NaN is passed on for the trim to refuse";
}

// ---------------------------------------------------------------------------
// Answer chains

std::vector<short> Types(const resbuf* chain)
{
    std::vector<short> types;
    for (const resbuf* node = chain; node; node = node->rbnext)
        types.push_back(node->restype);
    return types;
}

TEST_F(LispFunctionsTest, BuildEnameListIsAFlatListOfNamesWithoutNullIds)
{
    const AcDbObjectId null;
    struct Case
    {
        QvlIdList ids;
        std::vector<AcDbObjectId> named;
    };
    // The order and any repeats are kept and null ids are dropped. When no name is left, no chain
    // is returned at all.
    const Case cases[] = {
        {{m_ids[2], m_ids[0], m_ids[1]}, {m_ids[2], m_ids[0], m_ids[1]}},
        {{m_ids[1], m_ids[1]}, {m_ids[1], m_ids[1]}},
        {{null, m_ids[3], null, m_ids[0]}, {m_ids[3], m_ids[0]}},
        {{}, {}},
        {{null}, {}},
    };
    for (const Case& c : cases)
    {
        Chain chain(BuildEnameList(c.ids));
        if (c.named.empty())
        {
            EXPECT_EQ(chain, nullptr);
            continue;
        }
        EXPECT_EQ(Types(chain.get()), std::vector<short>(c.named.size(), RTENAME));
        std::vector<LispValue> expected;
        for (const AcDbObjectId& id : c.named)
            expected.push_back(LispValue::Ename(id));
        EXPECT_EQ(qvlhost::ReadChain(chain.get()), expected);
    }
}

TEST_F(LispFunctionsTest, BuildOutlineHoleListNestsOutlinesAndHoles)
{
    const AcDbObjectId a = m_ids[0], b = m_ids[1], h = m_ids[2], k = m_ids[3], null;
    const auto E = [](AcDbObjectId id) { return LispValue::Ename(id); };
    const auto L = [](std::vector<LispValue> items) { return LispValue::List(std::move(items)); };
    struct Case
    {
        const char* name;
        QvlIdList outlines, holes;
        std::vector<short> types; // empty: no chain
        std::vector<LispValue> value;
    };
    // The answer is one list that holds the outline list and, only when some hole is not null, a
    // hole list. Without any outline that is not null, no chain is returned.
    const Case cases[] = {
        {"no holes", {a, b}, {}, {RTLB, RTLB, RTENAME, RTENAME, RTLE, RTLE}, {L({L({E(a), E(b)})})}},
        {"holes", {a}, {h, k}, {RTLB, RTLB, RTENAME, RTLE, RTLB, RTENAME, RTENAME, RTLE, RTLE},
         {L({L({E(a)}), L({E(h), E(k)})})}},
        {"only null holes", {a}, {null}, {RTLB, RTLB, RTENAME, RTLE, RTLE}, {L({L({E(a)})})}},
        {"null outline left out", {null, b}, {null, h}, {RTLB, RTLB, RTENAME, RTLE, RTLB, RTENAME, RTLE, RTLE},
         {L({L({E(b)}), L({E(h)})})}},
        {"no outlines", {}, {h}, {}, {}},
        {"only null outlines", {null}, {h}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Chain chain(BuildOutlineHoleList(c.outlines, c.holes));
        // The types of a null chain come out empty, so an empty types entry checks that no chain
        // was returned.
        EXPECT_EQ(Types(chain.get()), c.types);
        if (chain)
        {
            EXPECT_EQ(qvlhost::ReadChain(chain.get()), c.value);
        }
    }
}

TEST_F(LispFunctionsTest, BuildGroupedEnameListStartsASubListAtEveryChangeOfLevel)
{
    const auto E = [this](int i) { return LispValue::Ename(m_ids[i]); };
    const auto L = [](std::vector<LispValue> items) { return LispValue::List(std::move(items)); };
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> items; // entity index (-1: null id), level
        std::vector<LispValue> value;           // empty: no chain
    };
    // In "null ids left out", the null id on level 1 opens no sub-list, so E(0) on level 0 and
    // E(1) on level 2 end up in two neighbouring sub-lists.
    const Case cases[] = {
        {"levels 0 0 1 2", {{0, 0}, {1, 0}, {2, 1}, {3, 2}}, {L({L({E(0), E(1)}), L({E(2)}), L({E(3)})})}},
        {"one level", {{2, 0}, {0, 0}}, {L({L({E(2), E(0)})})}},
        {"one item on level 3", {{1, 3}}, {L({L({E(1)})})}},
        // A change of level, not a new highest level, starts a sub-list.
        {"levels 0 1 0", {{0, 0}, {1, 1}, {2, 0}}, {L({L({E(0)}), L({E(1)}), L({E(2)})})}},
        {"null ids left out", {{-1, 0}, {0, 0}, {-1, 1}, {1, 2}}, {L({L({E(0)}), L({E(1)})})}},
        {"empty", {}, {}},
        {"only null ids", {{-1, 0}}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QvlPolygonItemList items;
        for (const auto& item : c.items)
        {
            QvlPolygonItem polygonItem;
            // An index of -1 leaves m_id as the default null id.
            if (item.first >= 0)
                polygonItem.m_id = m_ids[item.first];
            polygonItem.m_level = item.second;
            items.push_back(polygonItem);
        }
        Chain chain(BuildGroupedEnameList(items));
        if (c.value.empty())
        {
            EXPECT_EQ(chain, nullptr);
            continue;
        }
        ASSERT_NE(chain, nullptr);
        EXPECT_EQ(qvlhost::ReadChain(chain.get()), c.value);
    }
}

// ---------------------------------------------------------------------------
// The handler guard

TEST_F(LispFunctionsTest, GuardTurnsAnythingThrownIntoAMessageAndNil)
{
    struct Case
    {
        const char* name;
        int code;
        std::function<int()> body;
        std::wstring message;
    };
    // Each code selects the command name that opens the message; the thrown type does not change
    // the message or the RTERROR result.
    const Case cases[] = {
        {"std exception", 1, [] () -> int { throw std::runtime_error("boom"); }, L"qvl_trim_2: Ошибка выполнения!"},
        {"bad_alloc", 7, [] () -> int { throw std::bad_alloc(); }, L"qvl_sel_2: Ошибка выполнения!"},
        {"int", 3, [] () -> int { throw kStatusAbort; }, L"qvl_trim_4: Ошибка выполнения!"},
        {"other", 6, [] () -> int { throw 2.5; }, L"qvl_sort_1: Ошибка выполнения!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears what earlier cases recorded, so each case sees only its own message.
        qvlhost::ClearRecords();
        // The answer is set to T first, so that finding nil afterwards shows the guard replaced
        // it.
        acedRetT();
        EXPECT_EQ(GuardLispHandler(c.code, c.body), RTERROR);
        EXPECT_EQ(qvltest::MessageTexts(), std::vector<std::wstring>{c.message});
        EXPECT_TRUE(qvlhost::AnswerSet());
        EXPECT_EQ(qvlhost::Answer(), LispValue::Nil());
    }
}

TEST_F(LispFunctionsTest, GuardPassesTheBodysResultThrough)
{
    acedRetT();
    EXPECT_EQ(GuardLispHandler(0, [] { return RTNORM; }), RTNORM);
    // A body that returns RTERROR without throwing gets no message and keeps the answer it left.
    EXPECT_EQ(GuardLispHandler(8, [] { return RTERROR; }), RTERROR);
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
    EXPECT_EQ(qvlhost::Answer(), LispValue::True()) << "the answer is left alone";
}

} // namespace
