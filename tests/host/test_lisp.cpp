// The LISP interface of the stand-in host: result buffers and their
// accounting, the driver's LISP values, entity names, function
// registration and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host_fixture.h"

using namespace qvlhost;
using LV = LispValue;

namespace
{
// Follows rbnext until null, so a null chain has length 0.
int Length(const resbuf* rb)
{
    int n = 0;
    for (; rb; rb = rb->rbnext)
        ++n;
    return n;
}
} // namespace

TEST_F(HostTest, BuildListMakesOneCountedNodePerValue)
{
    const double pt[3] = {1.5, -2.5, 9.0};
    const int64_t name[2] = {42, 7};
    ACHAR text[] = L"Участок";
    // Type codes are followed by their values and the list ends with 0; RTLB, RTLE, RTDOTE, RTNIL,
    // RTT and RTVOID take no value, so the fifteen codes give fifteen nodes. The long is passed as
    // int32_t so the variadic read gets the width it expects.
    resbuf* rb = acutBuildList(RTLB, RTREAL, 3.25, RTANG, 1.0, RTPOINT, pt, RT3DPOINT, pt, RTSHORT, -3, RTLONG,
                               int32_t(70000), RTSTR, text, RTENAME, name, RTPICKS, name, RTLE, RTDOTE, RTNIL, RTT,
                               RTVOID, 0);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(Length(rb), 15);
    // resbufsBefore is the fixture's count from before the test; each new node adds one.
    EXPECT_EQ(LiveResbufCount(), resbufsBefore + 15);
    text[0] = L'X'; // the node holds its own copy

    const short types[] = {RTLB, RTREAL, RTANG, RTPOINT, RT3DPOINT, RTSHORT, RTLONG, RTSTR,
                           RTENAME, RTPICKS, RTLE, RTDOTE, RTNIL, RTT, RTVOID};
    const resbuf* n = rb;
    for (short t : types)
    {
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->restype, t);
        switch (t)
        {
        case RTREAL:
            EXPECT_EQ(n->resval.rreal, 3.25);
            break;
        case RTANG:
            EXPECT_EQ(n->resval.rreal, 1.0);
            break;
        case RTPOINT:
            EXPECT_EQ(n->resval.rpoint[0], 1.5);
            EXPECT_EQ(n->resval.rpoint[1], -2.5);
            EXPECT_EQ(n->resval.rpoint[2], 0.0); // 2D
            break;
        case RT3DPOINT:
            EXPECT_EQ(n->resval.rpoint[2], 9.0);
            break;
        case RTSHORT:
            EXPECT_EQ(n->resval.rint, -3);
            break;
        case RTLONG:
            EXPECT_EQ(n->resval.rlong, 70000);
            break;
        case RTSTR:
            // This holds even though the caller's buffer was changed after the build.
            EXPECT_EQ(std::wstring(n->resval.rstring), L"Участок");
            break;
        case RTENAME:
        case RTPICKS:
            EXPECT_EQ(n->resval.rlname[0], 42);
            EXPECT_EQ(n->resval.rlname[1], 7);
            break;
        default:
            break;
        }
        n = n->rbnext;
    }
    // The chain must end exactly after the fifteenth node.
    EXPECT_EQ(n, nullptr);
    EXPECT_EQ(acutRelRb(rb), RTNORM);
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);
}

TEST_F(HostTest, BuildListGivesNullAndLeaksNothingOnBadInput)
{
    const double* noPoint = nullptr;
    const int64_t* noName = nullptr;
    // None of these builds returns a partial chain; nodes already made for earlier values, such as
    // the real in the first, are freed again, as the count check below shows.
    EXPECT_EQ(acutBuildList(RTREAL, 1.0, 12345, 0), nullptr); // unknown type
    EXPECT_EQ(acutBuildList(RTLB, RTPOINT, noPoint, RTLE, 0), nullptr);
    EXPECT_EQ(acutBuildList(RTENAME, noName, 0), nullptr);
    EXPECT_EQ(acutBuildList(0), nullptr); // nothing to build
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);

    // A null string becomes an empty one rather than a null pointer.
    const ACHAR* noText = nullptr;
    // The string pointer is typed so that the variadic argument has the width of a pointer.
    resbuf* rb = acutBuildList(RTSTR, noText, 0);
    ASSERT_NE(rb, nullptr);
    ASSERT_NE(rb->resval.rstring, nullptr);
    EXPECT_EQ(rb->resval.rstring[0], 0);
    acutRelRb(rb);
}

TEST_F(HostTest, ReleasingWhatTheHostDidNotHandOutIsRecordedNotFreed)
{
    // This test provokes host errors on purpose and counts them itself below.
    checkHostErrors = false;
    resbuf* rb = acutNewRb(RTSHORT);
    EXPECT_EQ(LiveResbufCount(), resbufsBefore + 1);
    EXPECT_EQ(acutRelRb(rb), RTNORM);
    EXPECT_EQ(acutRelRb(rb), RTERROR); // a second time: the node is gone
    resbuf own{};
    own.restype = RTSHORT;
    // A node the host never handed out is refused and recorded as an error instead of being freed.
    EXPECT_EQ(acutRelRb(&own), RTERROR);
    // The double release and the foreign node were the two errors; releasing null is accepted and
    // records none.
    EXPECT_EQ(HostErrors().size(), 2u);
    EXPECT_EQ(acutRelRb(nullptr), RTNORM);
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);
}

TEST_F(HostTest, LispValuesSurviveTheTripThroughAChain)
{
    AcDbObjectId id = AddSquare();
    // Cases cover the empty chain, integers on both sides of the 16-bit range, an empty string, a
    // name by raw handle, and lists nested three deep.
    const std::vector<std::vector<LV>> cases = {
        {},
        {LV::Nil(), LV::True()},
        {LV::Int(5), LV::Int(-32768), LV::Int(32768), LV::Int(-70000)},
        {LV::Real(0.1), LV::Real(-1e300)},
        {LV::String(L""), LV::String(L"qvl_trim_1"), LV::String(L"Сообщение об ошибке")},
        {LV::Ename(id), LV::EnameHandle(999999)},
        {LV::List({LV::Ename(id), LV::List({}), LV::List({LV::List({LV::Int(1)})})}), LV::Point(1.5, -2)},
    };
    for (const auto& values : cases)
    {
        resbuf* rb = BuildArgs(values);
        std::vector<LV> back = ReadChain(rb);
        // The message names the first value's kind, or "empty" for the empty case.
        EXPECT_EQ(back, values) << (values.empty() ? std::string("empty") : std::to_string(values.front().kind));
        acutRelRb(rb);
    }
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);
}

TEST_F(HostTest, LispValuesBecomeTheNodeTypesOfTheLispInterface)
{
    struct Case
    {
        LV value;
        std::vector<short> types;
    };
    // Integers that fit in 16 bits become RTSHORT, 32768 becomes RTLONG, and 2 to the 40th, beyond
    // 32 bits, becomes RTREAL; a list becomes RTLB, its items, then RTLE, nesting for inner lists.
    const Case cases[] = {
        {LV::Nil(), {RTNIL}},
        {LV::True(), {RTT}},
        {LV::Int(32767), {RTSHORT}},
        {LV::Int(32768), {RTLONG}},
        {LV::Int(int64_t(1) << 40), {RTREAL}},
        {LV::Real(2), {RTREAL}},
        {LV::String(L"a"), {RTSTR}},
        {LV::EnameHandle(1), {RTENAME}},
        {LV::Point(0, 0), {RTPOINT}},
        {LV::List({}), {RTLB, RTLE}},
        {LV::List({LV::Int(1), LV::List({LV::Real(1)})}), {RTLB, RTSHORT, RTLB, RTREAL, RTLE, RTLE}},
    };
    for (const Case& c : cases)
    {
        resbuf* rb = BuildArgs({c.value});
        std::vector<short> types;
        for (const resbuf* n = rb; n; n = n->rbnext)
            types.push_back(n->restype);
        EXPECT_EQ(types, c.types) << Narrow({ToText(c.value)});
        acutRelRb(rb);
    }
}

TEST_F(HostTest, ReadChainToleratesUnbalancedBracketsAndUnknownTypes)
{
    // The chain begins with an unmatched RTLE and opens a list with RTLB that no RTLE closes.
    resbuf* rb = acutBuildList(RTLE, RTSHORT, 1, RTLB, RTSHORT, 2, RTVOID, 0);
    std::vector<LV> values = ReadChain(rb);
    acutRelRb(rb);
    ASSERT_EQ(values.size(), 2u); // the stray RTLE is dropped
    EXPECT_EQ(values[0], LV::Int(1));
    ASSERT_EQ(values[1].kind, LV::kList); // the open list ends with the chain
    ASSERT_EQ(values[1].items.size(), 2u);
    EXPECT_EQ(values[1].items[1].kind, LV::kOther);
    // The unknown type is kept as an item of kind kOther holding its type code.
    EXPECT_EQ(values[1].items[1].integer, RTVOID);
}

TEST_F(HostTest, ToTextWritesListsOfNames)
{
    // Names print as their handle in angle brackets, nil and T as symbols, and strings quoted.
    EXPECT_EQ(ToText(LV::List({LV::EnameHandle(123), LV::EnameHandle(124)})), L"(<123> <124>)");
    EXPECT_EQ(ToText(LV::List({LV::List({LV::Int(1)}), LV::Nil(), LV::True(), LV::String(L"x")})),
              L"((1) nil T \"x\")");
    EXPECT_EQ(ToText(LV::Real(0.5)), L"0.5");
}

TEST_F(HostTest, EntityNamesAndIdsConvertBothWaysInTheWorkingDrawingOnly)
{
    AcDbObjectId id = AddSquare();
    ads_name name = {0, 0};
    ASSERT_EQ(acdbGetAdsName(name, id), Acad::eOk);
    AcDbObjectId back;
    ASSERT_EQ(acdbGetObjectId(back, name), Acad::eOk);
    EXPECT_EQ(back, id);
    // The first half of the name is the entity's handle; the Bad cases below show the second half
    // must match the database.
    EXPECT_EQ(name[0], id.handle());

    // An erased entity keeps its name; opening it is what fails.
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eOk);
    obj->erase();
    obj->close();
    back.setNull();
    EXPECT_EQ(acdbGetObjectId(back, name), Acad::eOk);
    EXPECT_EQ(back, id);

    // The other database's names convert without error; they are turned back into ids only through
    // this one below.
    AcDbDatabase other;
    AcDbObjectId otherId = other.qvlModelSpaceId();
    ads_name otherName;
    ASSERT_EQ(acdbGetAdsName(otherName, otherId), Acad::eOk);

    struct Bad
    {
        const char* what;
        int64_t n0, n1;
    };
    // Each bad name must fail and must null the id, even though out starts as a valid id.
    const Bad bad[] = {
        {"unknown handle", 987654321, name[1]},
        {"handle 0", 0, name[1]},
        {"name of another database", otherName[0], otherName[1]},
        {"handle of another database with this database's number", otherName[0], name[1]},
        {"garbage database number", name[0], -5},
    };
    for (const Bad& b : bad)
    {
        ads_name n = {b.n0, b.n1};
        AcDbObjectId out = id;
        EXPECT_NE(acdbGetObjectId(out, n), Acad::eOk) << b.what;
        EXPECT_TRUE(out.isNull()) << b.what;
    }

    ads_name none = {5, 5};
    // A null id is refused and the name's first half is zeroed.
    EXPECT_EQ(acdbGetAdsName(none, AcDbObjectId()), Acad::eNullObjectId);
    EXPECT_EQ(none[0], 0);
}

TEST_F(HostTest, DriverEnamesNameTheirOwnDatabase)
{
    // A handle of a live database other than the working one keeps that
    // database's number, so the plug-in cannot mistake it for a working one.
    AcDbDatabase other;
    resbuf* rb = BuildArgs({LV::Ename(other.qvlModelSpaceId()), LV::Ename(db->qvlModelSpaceId())});
    AcDbObjectId id;
    // The other database's name is refused, while the working model space's name converts back to
    // that id.
    EXPECT_NE(acdbGetObjectId(id, rb->resval.rlname), Acad::eOk);
    EXPECT_EQ(acdbGetObjectId(id, rb->rbnext->resval.rlname), Acad::eOk);
    EXPECT_EQ(id, db->qvlModelSpaceId());
    acutRelRb(rb);
}

TEST_F(HostTest, DefunRegistersNamesAndRefusesEmptyOnes)
{
    ClearRegisteredFunctions();
    EXPECT_EQ(acedDefun(L"qvl_trim_1", 0), RTNORM);
    EXPECT_EQ(acedDefun(L"qvl_trim_2", 1), RTNORM);
    // Both this name and qvl_trim_1 stand for one symbol: the code becomes 5 while the first
    // spelling and position stay.
    EXPECT_EQ(acedDefun(L"QVL_TRIM_1", 5), RTNORM); // LISP symbols ignore case: a redefinition
    // Empty and null names are refused and do not appear in the registry.
    EXPECT_EQ(acedDefun(L"", 6), RTERROR);
    EXPECT_EQ(acedDefun(nullptr, 6), RTERROR);
    using F = std::vector<std::pair<std::wstring, short>>;
    EXPECT_EQ(RegisteredFunctions(), (F{{L"qvl_trim_1", 5}, {L"qvl_trim_2", 1}}));

    // A new drawing in the same document keeps them.
    db = NewDrawing();
    // The registry belongs to the document, so replacing the drawing keeps both names.
    EXPECT_EQ(RegisteredFunctions().size(), 2u);
    ClearRegisteredFunctions();
    EXPECT_TRUE(RegisteredFunctions().empty());
}

TEST_F(HostTest, OutsideACallThereAreNoArgumentsAndNoCode)
{
    // With no call in progress the host has no argument chain and no function code.
    EXPECT_EQ(acedGetArgs(), nullptr);
    EXPECT_EQ(acedGetFunCode(), RTERROR);
}

TEST_F(HostTest, AnswersAreCopiedAndReadAsLispSeesThem)
{
    AcDbObjectId a = AddSquare();
    AcDbObjectId b = AddSquare(3, 0);
    ads_name na, nb;
    acdbGetAdsName(na, a);
    acdbGetAdsName(nb, b);

    // A flat chain is the list of its values.
    resbuf* flat = acutBuildList(RTENAME, na, RTENAME, nb, 0);
    acedRetList(flat);
    // Released at once; the answer below is read from the host's copy.
    acutRelRb(flat); // the host keeps its own copy
    EXPECT_TRUE(AnswerSet());
    EXPECT_EQ(Answer(), LV::List({LV::Ename(a), LV::Ename(b)}));
    // The stored chain keeps the two name nodes as given, without added brackets.
    EXPECT_EQ(Length(AnswerChain()), 2);

    // One name is still a list.
    resbuf* one = acutBuildList(RTENAME, na, 0);
    acedRetList(one);
    acutRelRb(one);
    EXPECT_EQ(Answer(), LV::List({LV::Ename(a)}));

    // A chain that is one bracketed list is that list.
    resbuf* nested = acutBuildList(RTLB, RTLB, RTENAME, na, RTLE, RTLB, RTENAME, nb, RTLE, RTLE, 0);
    acedRetList(nested);
    acutRelRb(nested);
    EXPECT_EQ(Answer(), LV::List({LV::List({LV::Ename(a)}), LV::List({LV::Ename(b)})}));

    acedRetNil();
    EXPECT_TRUE(AnswerSet());
    EXPECT_EQ(Answer(), LV::Nil());
    acedRetT();
    EXPECT_EQ(Answer(), LV::True());
    acedRetReal(2.5);
    EXPECT_EQ(Answer(), LV::Real(2.5));
    // A null chain answers nil, like acedRetNil.
    acedRetList(nullptr);
    EXPECT_EQ(Answer(), LV::Nil());
}

TEST_F(HostTest, FailReportsAreRecordedInOrder)
{
    acdbFail(L"Received nonexistent function code.");
    // A null report is recorded as an empty string, and ClearRecords below removes all reports.
    acdbFail(nullptr);
    ASSERT_EQ(FailReports().size(), 2u);
    EXPECT_EQ(FailReports()[0], L"Received nonexistent function code.");
    EXPECT_EQ(FailReports()[1], L"");
    ClearRecords();
    EXPECT_TRUE(FailReports().empty());
}
