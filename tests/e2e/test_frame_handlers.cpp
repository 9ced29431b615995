// The nine handlers through the loaded module: the argument check, what the
// parser keeps, the selection percentage rules, and the shapes of the
// answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvl_e2e_fixture.h"

namespace
{

using qvlhost::LispValue;
using qvltest::AddPolyline;
using qvltest::AddRectangle;
using qvltest::MessageTexts;
using qvltest::ModelSpaceEntities;
using qvltest::Names;

struct FunctionInfo
{
    const wchar_t* name;
    std::size_t groups; // non-empty groups required
    bool takesPercent;
};

const FunctionInfo kFunctions[] = {
    {L"qvl_trim_1", 1, false}, {L"qvl_trim_2", 2, false}, {L"qvl_trim_3", 2, false},
    {L"qvl_trim_4", 2, false}, {L"qvl_trim_5", 2, false}, {L"qvl_trim_6", 2, false},
    {L"qvl_sort_1", 1, false}, {L"qvl_sel_2", 2, true},   {L"qvl_sel_3", 2, true},
};

std::wstring CountMessage(const std::wstring& name)
{
    // The refusal is the function's own name followed by a fixed text, so every function is
    // refused under its own name.
    return name + L": Недопустимое количество входных параметров!";
}

std::string Narrow(const std::wstring& text)
{
    // Each wide character is cut down to a char, which keeps the ASCII function names readable in
    // trace labels.
    return std::string(text.begin(), text.end());
}

class HandlerTest : public qvltest::ModuleTest
{
protected:
    AcDbObjectId AddLine(double x)
    {
        // A vertical line one unit long at x. It is not a polyline, so none of the nine functions
        // takes it as an area or a cutter.
        return qvlhost::AddEntity(new AcDbLine(AcGePoint3d(x, 0, 0), AcGePoint3d(x, 1, 0)));
    }

    // Asserts that the call answered nil and showed exactly `messages`.
    void ExpectNil(const std::vector<std::wstring>& messages)
    {
        // AnswerSet tells an explicit nil answer apart from no answer at all; the frame gives no
        // answer to a call without arguments.
        EXPECT_TRUE(qvlhost::AnswerSet());
        EXPECT_EQ(qvlhost::Answer(), LispValue::Nil());
        EXPECT_EQ(MessageTexts(), messages);
    }
};

// ---------------------------------------------------------------------------
// The argument check

TEST_F(HandlerTest, AWrongNumberOfGroupsIsRefusedWithTheFunctionsOwnName)
{
    // Three 4 by 2 rectangles stacked 3 apart (y 0-2, 3-5, 6-8), and a fourth lying inside the
    // first.
    std::vector<AcDbObjectId> areas;
    for (int i = 0; i < 3; ++i)
        areas.push_back(AddRectangle(0, 3.0 * i, 4, 3.0 * i + 2));
    areas.push_back(AddRectangle(1, 0.5, 2, 1.5)); // overlaps the first

    for (const FunctionInfo& f : kFunctions)
    {
        // Every count from zero to three except the required one: 0, 2 and 3 for one-group
        // functions, and 0, 1 and 3 for two-group functions.
        for (std::size_t groups = 0; groups <= 3; ++groups)
        {
            if (groups == f.groups)
                continue;
            SCOPED_TRACE(Narrow(f.name) + " with " + std::to_string(groups) + " groups");
            qvlhost::ClearRecords();
            // Zero groups: an empty list, so that the call has arguments.
            std::vector<LispValue> args;
            // With zero groups the call still gets one argument, an empty list, because a call
            // with no arguments at all would get neither an answer nor a message.
            if (groups == 0)
                args.push_back(LispValue::List({}));
            for (std::size_t g = 0; g < groups; ++g)
                args.push_back(Names({areas[g], areas[3]}));
            // The percentage is added for the selection functions, so the group count is the only
            // thing wrong with the call.
            if (f.takesPercent)
                args.push_back(LispValue::Real(50.0));

            Call(f.name, args);
            ExpectNil({CountMessage(f.name)});
            // The entities, in order, are still the four areas: nothing was added or erased.
            EXPECT_EQ(ModelSpaceEntities(), areas) << "the drawing is not changed";
        }
    }
}

TEST_F(HandlerTest, EmptyGroupsAndGroupsOfUnknownNamesDoNotCount)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId b = AddRectangle(0, 3, 1, 4);
    // A handle that names no entity. A group made only of such names counts as empty.
    const LispValue unknown = LispValue::EnameHandle(987654);

    // (a) () (b): the empty group is dropped and the call goes on.
    Call(L"qvl_trim_4", {Names({a}), LispValue::List({}), Names({b})});
    // After the empty group is dropped, two groups remain and the count passes. The split of the
    // 1x1 area by the far rectangle makes nothing, so the answer is nil with no message.
    ExpectNil({});

    // (a) (unknown): only one group is left.
    qvlhost::ClearRecords();
    Call(L"qvl_trim_2", {Names({a}), LispValue::List({unknown})});
    ExpectNil({CountMessage(L"qvl_trim_2")});

    // ((a) b): the outer group stays empty and b lies outside any group.
    qvlhost::ClearRecords();
    // The inner list becomes the only group and the bare b after it belongs to none, so one group
    // is too few for qvl_trim_3.
    Call(L"qvl_trim_3", {LispValue::List({Names({a}), LispValue::Ename(b)})});
    ExpectNil({CountMessage(L"qvl_trim_3")});
    EXPECT_EQ(ModelSpaceEntities(), (std::vector<AcDbObjectId>{a, b}));
}

TEST_F(HandlerTest, SortAnswersWithWhatTheParserKept)
{
    // The sort answers with every polyline it loaded, so its answer shows
    // which names reached the operation.
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId b = AddRectangle(3, 0, 4, 1);
    const AcDbObjectId c = AddRectangle(6, 0, 7, 1);
    const LispValue unknown = LispValue::EnameHandle(987654);

    struct Case
    {
        const char* name;
        std::vector<LispValue> args;
        std::vector<AcDbObjectId> answered;
    };
    // Only names directly inside a top-level list are kept. Bare names beside the groups and
    // unknown handles drop out, and the kept names stay in the order they were given, as the b, a
    // case shows.
    const Case cases[] = {
        {"one group", {Names({a, b, c})}, {a, b, c}},
        {"nested list", {LispValue::List({Names({a}), LispValue::Ename(b)})}, {a}},
        {"names outside any group", {LispValue::Ename(c), Names({b}), LispValue::Ename(a)}, {b}},
        {"unknown names", {LispValue::List({unknown, LispValue::Ename(c), unknown})}, {c}},
        {"empty groups around", {LispValue::List({}), Names({b, a}), LispValue::List({})}, {b, a}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        qvlhost::ClearRecords();
        // None of these rectangles nests in another, so the sort finds one level and answers a
        // single sublist holding the kept names.
        EXPECT_EQ(Call(L"qvl_sort_1", k.args), LispValue::List({Names(k.answered)}));
        EXPECT_TRUE(MessageTexts().empty());
    }
}

TEST_F(HandlerTest, OtherArgumentTypesWriteOneDebuggerLineEach)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    // One group and five atoms. Each atom writes one debugger line, in argument order, and only
    // the group reaches the sort.
    Call(L"qvl_sort_1", {LispValue::Nil(), Names({a}), LispValue::Int(7), LispValue::String(L"s"),
                         LispValue::Real(2.5), LispValue::True()});
    EXPECT_EQ(qvlhost::Answer(), LispValue::List({Names({a})}));

    const std::vector<std::wstring>& lines = qvlhost::DebugOutput();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], L"\nDefault Restype: <5019>");
    // The integer's line may carry either of two restype numbers; both are accepted.
    EXPECT_TRUE(lines[1] == L"\nDefault Restype: <5003>" || lines[1] == L"\nDefault Restype: <5010>")
        << Narrow(lines[1]);
    EXPECT_EQ(lines[2], L"\nDefault Restype: <5005>");
    // The sort writes a line for the real too, whereas the selection functions take a real as
    // their percentage.
    EXPECT_EQ(lines[3], L"\nDefault Restype: <5001>") << "a real is no argument of the sort";
    EXPECT_EQ(lines[4], L"\nDefault Restype: <5021>");
    EXPECT_TRUE(MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// The selection percentage

TEST_F(HandlerTest, SelectionWithoutARealIsRefusedLikeAWrongCount)
{
    const AcDbObjectId a = AddLine(0);
    const AcDbObjectId b = AddLine(5);
    for (const wchar_t* name : {L"qvl_sel_2", L"qvl_sel_3"})
    {
        SCOPED_TRACE(Narrow(name));
        qvlhost::ClearRecords();
        // With no real anywhere, a selection call gets the same count refusal as a wrong number of
        // groups.
        Call(name, {Names({a}), Names({b})});
        ExpectNil({CountMessage(name)});

        // An integer percentage is not a real.
        qvlhost::ClearRecords();
        // The integer 25 is not taken as the percentage: the call is refused, and the integer is
        // the one argument that writes a debugger line.
        Call(name, {Names({a}), Names({b}), LispValue::Int(25)});
        ExpectNil({CountMessage(name)});
        EXPECT_EQ(qvlhost::DebugOutput().size(), 1u);

        // A real anywhere, also inside a group, is the percentage.
        for (const std::vector<LispValue>& args :
             {std::vector<LispValue>{Names({a}), Names({b}), LispValue::Real(25.0)},
              std::vector<LispValue>{LispValue::Real(0.0), Names({a}), Names({b})},
              std::vector<LispValue>{Names({a}), LispValue::List({LispValue::Ename(b), LispValue::Real(-5.0)})}})
        {
            // A real placed first, last or inside a group is taken as the percentage. The values 0
            // and -5 pass the check too, and no debugger line is written, so the real is not
            // counted among the other types.
            qvlhost::ClearRecords();
            Call(name, args);
            ExpectNil({}); // lines are nothing to select from
            EXPECT_TRUE(qvlhost::DebugOutput().empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Calls whose operation produces nothing

TEST_F(HandlerTest, ACallWhoseOperationMadeNothingAnswersNil)
{
    const AcDbObjectId line = AddLine(0);
    // The drawing holds only a line and a circle, so each function's operation has no polyline to
    // work on.
    const AcDbObjectId circle = qvlhost::AddEntity(new AcDbCircle(AcGePoint3d(9, 9, 0), 1.0));
    const std::vector<AcDbObjectId> before = ModelSpaceEntities();
    for (const FunctionInfo& f : kFunctions)
    {
        SCOPED_TRACE(Narrow(f.name));
        qvlhost::ClearRecords();
        std::vector<LispValue> args = {Names({line})};
        // A second group is added only for two-group functions, and a percentage only for the
        // selection functions, so every call passes the argument check.
        if (f.groups == 2)
            args.push_back(Names({circle}));
        if (f.takesPercent)
            args.push_back(LispValue::Real(50.0));
        Call(f.name, args);
        ExpectNil({});
    }
    // None of the nine calls changed the drawing.
    EXPECT_EQ(ModelSpaceEntities(), before);
}

TEST_F(HandlerTest, SplitAnswersTheFacesItWrote)
{
    const AcDbObjectId area = AddRectangle(0, 0, 4, 4);
    // A 4x4 square cut at x = 2 by an open line reaching one unit past the bottom and top edges
    // gives two faces.
    const AcDbObjectId cut = AddPolyline({{2, -1}, {2, 5}}, false);
    const LispValue answer = Call(L"qvl_trim_4", {Names({area}), Names({cut})});
    EXPECT_TRUE(qvlhost::AnswerSet());
    ASSERT_EQ(answer.kind, LispValue::kList);
    ASSERT_EQ(answer.items.size(), 2u);
    const std::vector<AcDbObjectId> entities = ModelSpaceEntities();
    // The two faces are appended after the area and the cutter, and both of those stay in the
    // drawing.
    ASSERT_EQ(entities.size(), 4u);
    EXPECT_EQ(std::vector<AcDbObjectId>(entities.begin(), entities.begin() + 2),
              (std::vector<AcDbObjectId>{area, cut}));
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_EQ(answer.items[i].integer, entities[2 + i].handle());
    EXPECT_EQ(qvltest::Vertices(area).size(), 4u);
    EXPECT_TRUE(qvltest::MessageTexts().empty());
}

// ---------------------------------------------------------------------------
// Answer shapes

TEST_F(HandlerTest, SortAnswersOneSubListPerLevel)
{
    const AcDbObjectId outerA = AddRectangle(0, 0, 10, 10);
    const AcDbObjectId outerB = AddRectangle(20, 0, 30, 10);
    const AcDbObjectId middle = AddRectangle(1, 1, 9, 9);
    const AcDbObjectId inner = AddRectangle(2, 2, 8, 8);
    const AcDbObjectId line = AddLine(50);

    // outerA holds middle and middle holds inner, outerB stands apart, and the line is no
    // polyline.
    const LispValue answer = Call(L"qvl_sort_1", {Names({inner, outerA, line, middle, outerB})});
    // Sublists run from the outermost level inwards. The outer level keeps outerA before outerB,
    // as they were given, and the line appears nowhere.
    EXPECT_EQ(answer, LispValue::List({Names({outerA, outerB}), Names({middle}), Names({inner})}));
    EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(HandlerTest, SortTakesClassesDerivedFromThePolyline)
{
    // A closed unit square built vertex by vertex as the derived polyline class; the sort loads it
    // like a plain polyline.
    auto* derived = new AcDbQvlDerivedPolyline();
    const std::vector<AcGePoint2d> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned int i = 0; i < square.size(); ++i)
        derived->addVertexAt(i, square[i]);
    derived->setClosed(true);
    const AcDbObjectId id = qvlhost::AddEntity(derived);
    EXPECT_EQ(Call(L"qvl_sort_1", {Names({id})}), LispValue::List({Names({id})}));
}

TEST_F(HandlerTest, UnionAnswersOutlinesAndHolesAsTwoLists)
{
    // Apart: each area comes back under its own id, no hole list.
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId b = AddRectangle(5, 0, 6, 1);
    // Areas that touch nothing come back under their own ids, nothing is written, and the answer
    // has one list.
    EXPECT_EQ(Call(L"qvl_trim_1", {Names({a, b})}), LispValue::List({Names({a, b})}));

    // A frame of four overlapping strips around a gap: one outline, one hole.
    const std::vector<AcDbObjectId> strips = {AddRectangle(10, 0, 20, 2), AddRectangle(18, 0, 20, 10),
                                              AddRectangle(10, 8, 20, 10), AddRectangle(10, 0, 12, 10)};
    // The strips are bottom (10-20 by 0-2), right (18-20 by 0-10), top (10-20 by 8-10) and left
    // (10-12 by 0-10); together they enclose the gap 12-18 by 2-8.
    const std::size_t before = ModelSpaceEntities().size();
    const LispValue answer = Call(L"qvl_trim_1", {Names(strips)});
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_EQ(all.size(), before + 2);
    // The answer names the written outline and hole, in that order, and none of the strips' own
    // ids.
    EXPECT_EQ(answer, LispValue::List({Names({all[before]}), Names({all[before + 1]})}));
    EXPECT_TRUE(MessageTexts().empty());
}

// A failed append gives the null id, which an answer never names.
TEST_F(HandlerTest, UnionLeavesFailedAppendsOutOfTheAnswer)
{
    const AcDbObjectId apart = AddRectangle(50, 50, 51, 51);
    const std::vector<AcDbObjectId> strips = {AddRectangle(10, 0, 20, 2), AddRectangle(18, 0, 20, 10),
                                              AddRectangle(10, 8, 20, 10), AddRectangle(10, 0, 12, 10)};
    const std::vector<AcDbObjectId> pair = {AddRectangle(0, 30, 2, 32), AddRectangle(1, 31, 3, 33)};
    const std::size_t before = ModelSpaceEntities().size();
    qvlhost::FaultRule rule;
    // A fault rule that makes appends to the drawing fail; the skip field, set further down, lets
    // a number of appends through first.
    rule.kind = qvlhost::Fault::kFailAppend;

    // Every append fails: only the area that merged with nothing is left.
    qvlhost::InjectFault(rule);
    std::vector<AcDbObjectId> args = pair;
    args.push_back(apart);
    // The pair's merged outline fails to append and is left out; the area that merged with nothing
    // keeps its own id. The error is shown once.
    EXPECT_EQ(Call(L"qvl_trim_1", {Names(args)}), LispValue::List({Names({apart})}));
    EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"Error 400-0011"});

    // Only the merged outline: nothing is left to answer.
    qvlhost::ClearRecords();
    Call(L"qvl_trim_1", {Names(pair)});
    ExpectNil({L"Error 400-0011"});
    // Nothing was appended, so the entity count is the one from before the calls.
    EXPECT_EQ(ModelSpaceEntities().size(), before);

    // The outline is written, its hole is not: no hole list.
    qvlhost::ClearFaults();
    qvlhost::ClearRecords();
    // With one append let through, the outline is written and the hole's append fails, so the
    // answer has only the outline's list.
    rule.skip = 1;
    qvlhost::InjectFault(rule);
    const LispValue answer = Call(L"qvl_trim_1", {Names(strips)});
    const std::vector<AcDbObjectId> all = ModelSpaceEntities();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(answer, LispValue::List({Names({all[before]})}));
    EXPECT_EQ(MessageTexts(), std::vector<std::wstring>{L"Error 400-0011"});
}

} // namespace
