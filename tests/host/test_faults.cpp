// Fault injection of the stand-in host: every kind fires where it says,
// after `skip` matching operations, `count` times, for one object only when
// asked, and leaves the drawing as a refused operation would.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host_fixture.h"

using namespace qvlhost;

namespace
{
// Two targets of every kind, so that rules limited to one of them can be
// told apart.
class FaultTest : public HostTest
{
protected:
    // Builds two of every target kind: two squares, the first two block table records and one
    // extension dictionary per square. Writing the "seed" entry is what gives each square the
    // dictionary whose id is read back below. Registered functions are cleared last, so
    // refuse-defun attempts start from an empty registry.
    void SetUp() override
    {
        HostTest::SetUp();
        entity[0] = AddSquare();
        entity[1] = AddSquare(5, 0);
        AcDbBlockTable* table = nullptr;
        ASSERT_EQ(db->getBlockTable(table, AcDb::kForRead), Acad::eOk);
        record[0] = table->qvlRecords().at(0);
        record[1] = table->qvlRecords().at(1);
        table->close();
        AcDbXrecord x;
        for (int i = 0; i < 2; ++i)
        {
            SetExtensionEntry(entity[i], L"seed", x);
            AcDbObject* obj = nullptr;
            ASSERT_EQ(acdbOpenAcDbObject(obj, entity[i], AcDb::kForRead), Acad::eOk);
            // Read only after SetExtensionEntry has run, so dict[i] names the dictionary that
            // holds the seed entry.
            dict[i] = obj->extensionDictionary();
            obj->close();
        }
        ClearRegisteredFunctions();
    }

    void TearDown() override
    {
        // Clearing before the base TearDown keeps functions that acedDefun attempts registered
        // from reaching the next test.
        ClearRegisteredFunctions();
        HostTest::TearDown();
    }

public:
    using HostTest::db;
    AcDbObjectId entity[2];
    AcDbObjectId record[2];
    AcDbObjectId dict[2];
};

// One attempt of an operation on target t (0 or 1); true when the injected
// fault showed. Each attempt leaves nothing open and checks that a faulted
// operation changed nothing.
struct Kind
{
    const char* name;
    Fault fault;
    std::function<int64_t(FaultTest&, int)> handle; // 0: the rule cannot name an object
    std::function<bool(FaultTest&, int)> attempt;
};

// Only std::runtime_error counts as an injected throw; any other exception type leaves the test.
bool Throws(const std::function<void()>& f)
{
    try
    {
        f();
    }
    catch (const std::runtime_error&)
    {
        return true;
    }
    return false;
}

// Uses EXPECT rather than ASSERT because gtest ASSERT macros only work in functions returning
// void; a failed open is recorded and the null pointer is still returned.
AcDbObject* OpenOrFail(AcDbObjectId id, AcDb::OpenMode mode)
{
    AcDbObject* obj = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, mode), Acad::eOk);
    return obj;
}

// Appends a new line to record t; false (and the line deleted) when the
// append failed.
bool AppendFails(AcDbObjectId recordId, bool throwing)
{
    AcDbBlockTableRecord* rec = nullptr;
    EXPECT_EQ(acdbOpenObject(rec, recordId, AcDb::kForWrite), Acad::eOk);
    std::unique_ptr<AcDbLine> line(new AcDbLine());
    AcDbObjectId id;
    Acad::ErrorStatus es = Acad::eOk;
    // The count is taken before the append so that a failed append can be checked to have added
    // nothing.
    const size_t before = rec->qvlEntities().size();
    // A thrown fault and a returned error are told apart because each kind tests only one of the
    // two styles.
    bool threw = Throws([&] { es = rec->appendAcDbEntity(id, line.get()); });
    bool failed = threw || es != Acad::eOk;
    if (failed)
    {
        // A refused append must leave the line outside the database with a null id; the unique_ptr
        // then deletes it, while on success release() hands it to the database before close.
        EXPECT_TRUE(line->isNewObject());
        EXPECT_TRUE(id.isNull());
        EXPECT_EQ(rec->qvlEntities().size(), before);
        if (!threw)
        {
            EXPECT_EQ(es, Acad::eOutOfRange);
        }
    }
    else
        line.release()->close();
    rec->close();
    // Only the style under test counts as a fault: with throwing set, just a throw gives true;
    // without it, just an error status that was not thrown. For example, a throw-on-append fault
    // seen with throwing false gives false.
    return throwing ? threw : (failed && !threw);
}

// Erases and restores the entity; true when erase failed (or threw).
bool EraseFails(AcDbObjectId id, bool throwing)
{
    AcDbObject* obj = OpenOrFail(id, AcDb::kForWrite);
    Acad::ErrorStatus es = Acad::eOk;
    bool threw = Throws([&] { es = obj->erase(); });
    // An erase that neither threw nor returned an error is a success.
    bool failed = threw || es != Acad::eOk;
    if (failed)
    {
        EXPECT_FALSE(obj->isErased());
        if (!threw)
        {
            EXPECT_EQ(es, Acad::eNotApplicable);
        }
    }
    else
        EXPECT_EQ(obj->erase(false), Acad::eOk);
    // On success the erase was undone with erase(false) before this close, so the next attempt on
    // the same target finds a live entity.
    obj->close();
    // Same rule as for appends: only the style of failure under test counts as a fault.
    return throwing ? threw : (failed && !threw);
}

// The tests index this table directly (3 is fail append, 5 fail erase, 8 refuse defun), so its
// order must be kept.
const Kind kKinds[] = {
    {"refuse doc lock", Fault::kRefuseDocLock, nullptr,
     [](FaultTest& f, int t) {
         // The lock takes only the database, not the target, so a lock rule cannot be limited to
         // one object; that is why this kind has no handle function.
         AcAxDocLock lock(f.db);
         bool refused = lock.lockStatus() != Acad::eOk;
         if (refused)
         {
             EXPECT_EQ(lock.lockStatus(), Acad::eLockViolation);
             // A refused lock must not count as held.
             EXPECT_EQ(DocLocksHeld(), 0);
         }
         return refused;
     }},
    {"fail open", Fault::kFailOpen, [](FaultTest& f, int t) { return f.entity[t].handle(); },
     [](FaultTest& f, int t) {
         AcDbObject* obj = nullptr;
         Acad::ErrorStatus es = acdbOpenAcDbObject(obj, f.entity[t], AcDb::kForRead);
         if (es == Acad::eOk)
         {
             obj->close();
             return false;
         }
         // A faulted open must return a null pointer and leave no object of the drawing open.
         EXPECT_EQ(es, Acad::eInvalidOpenState);
         EXPECT_EQ(obj, nullptr);
         EXPECT_EQ(f.db->qvlOpenCount(), 0);
         return true;
     }},
    {"fail upgrade open", Fault::kFailUpgradeOpen, [](FaultTest& f, int t) { return f.entity[t].handle(); },
     [](FaultTest& f, int t) {
         AcDbObject* obj = OpenOrFail(f.entity[t], AcDb::kForRead);
         // A failed upgrade must leave the object open for read, so the close below still applies.
         Acad::ErrorStatus es = obj->upgradeOpen();
         bool failed = es != Acad::eOk;
         if (failed)
         {
             EXPECT_EQ(es, Acad::eHadMultipleReaders);
             EXPECT_TRUE(obj->isReadEnabled()); // still open for read
             EXPECT_FALSE(obj->isWriteEnabled());
         }
         obj->close();
         return failed;
     }},
    {"fail append", Fault::kFailAppend, [](FaultTest& f, int t) { return f.record[t].handle(); },
     [](FaultTest& f, int t) { return AppendFails(f.record[t], false); }},
    {"throw on append", Fault::kThrowOnAppend, [](FaultTest& f, int t) { return f.record[t].handle(); },
     [](FaultTest& f, int t) { return AppendFails(f.record[t], true); }},
    {"fail erase", Fault::kFailErase, [](FaultTest& f, int t) { return f.entity[t].handle(); },
     [](FaultTest& f, int t) { return EraseFails(f.entity[t], false); }},
    {"throw on erase", Fault::kThrowOnErase, [](FaultTest& f, int t) { return f.entity[t].handle(); },
     [](FaultTest& f, int t) { return EraseFails(f.entity[t], true); }},
    {"throw on set properties", Fault::kThrowOnSetProperties,
     [](FaultTest& f, int t) { return f.entity[t].handle(); },
     [](FaultTest& f, int t) {
         AcDbEntity* src = nullptr;
         EXPECT_EQ(acdbOpenObject(src, f.entity[t], AcDb::kForRead), Acad::eOk);
         AcDbPolyline target;
         // The polyline is never added to the database, so only a throw can show the fault.
         bool threw = Throws([&] { target.setPropertiesFrom(src); });
         src->close();
         return threw;
     }},
    {"refuse defun", Fault::kRefuseDefun, nullptr,
     [](FaultTest& f, int t) {
         // The target chooses the name, so rules limited to one name can be told apart.
         const wchar_t* name = t == 0 ? L"qvl_a" : L"qvl_b";
         bool refused = acedDefun(name, 1) != RTNORM;
         bool listed = false;
         for (const auto& fn : RegisteredFunctions())
             listed = listed || fn.first == name;
         // A name must be in the registry exactly when acedDefun accepted it.
         EXPECT_EQ(listed, !refused);
         // Cleared after each attempt so that a name accepted earlier cannot hide a later refusal.
         ClearRegisteredFunctions();
         return refused;
     }},
    {"fail set at", Fault::kFailSetAt, [](FaultTest& f, int t) { return f.dict[t].handle(); },
     [](FaultTest& f, int t) {
         AcDbDictionary* d = nullptr;
         EXPECT_EQ(acdbOpenObject(d, f.dict[t], AcDb::kForWrite), Acad::eOk);
         const unsigned int before = d->numEntries();
         std::unique_ptr<AcDbXrecord> x(new AcDbXrecord());
         AcDbObjectId id;
         Acad::ErrorStatus es = d->setAt(L"entry", x.get(), id);
         bool failed = es != Acad::eOk;
         if (failed)
         {
             EXPECT_EQ(es, Acad::eInvalidInput);
             // A refused setAt must leave the xrecord outside the database and the entry count
             // unchanged; the unique_ptr then deletes it.
             EXPECT_TRUE(x->isNewObject());
             EXPECT_EQ(d->numEntries(), before);
         }
         else
             x.release()->close();
         d->close();
         return failed;
     }},
};

// One character per attempt, 'F' where the fault showed; for example, targets {0, 0, 1} with only
// the second attempt faulted give ".F.".
std::string Pattern(FaultTest& f, const Kind& k, const std::vector<int>& targets)
{
    std::string out;
    for (int t : targets)
        out += k.attempt(f, t) ? 'F' : '.';
    return out;
}
} // namespace

TEST_F(FaultTest, WithoutRulesNothingFails)
{
    for (const Kind& k : kKinds)
        EXPECT_EQ(Pattern(*this, k, {0, 1, 0}), "...") << k.name;
}

TEST_F(FaultTest, EveryKindFiresAfterSkipForCountOperations)
{
    for (const Kind& k : kKinds)
    {
        FaultRule rule{k.fault};
        rule.skip = 1;
        rule.count = 2;
        InjectFault(rule);
        // Without a handle, operations on both targets count alike: the first attempt is skipped,
        // the next two fault and count is then used up, giving ".FF..".
        EXPECT_EQ(Pattern(*this, k, {0, 0, 1, 0, 1}), ".FF..") << k.name;
        ClearFaults();
    }
}

TEST_F(FaultTest, CountMinusOneFiresEveryTimeUntilCleared)
{
    for (const Kind& k : kKinds)
    {
        // A rule with only its kind set fires on every matching operation, and after ClearFaults
        // the very next one succeeds.
        InjectFault(FaultRule{k.fault});
        EXPECT_EQ(Pattern(*this, k, {0, 1, 0, 1}), "FFFF") << k.name;
        ClearFaults();
        EXPECT_EQ(Pattern(*this, k, {0}), ".") << k.name;
    }
}

TEST_F(FaultTest, AHandleLimitsTheRuleAndItsSkipToThatObject)
{
    for (const Kind& k : kKinds)
    {
        if (!k.handle)
            continue;
        FaultRule rule{k.fault};
        rule.handle = k.handle(*this, 1);
        rule.skip = 1;
        // The first operation on target 1 is skipped; those on target 0 do
        // not count.
        InjectFault(rule);
        // Target 1 is tried second, fourth and sixth; the second attempt is its first operation
        // and is skipped, so only the fourth and sixth fault.
        EXPECT_EQ(Pattern(*this, k, {0, 1, 0, 1, 0, 1}), "...F.F") << k.name;
        ClearFaults();
    }
}

TEST_F(FaultTest, DefunRuleWithANameRefusesOnlyThatName)
{
    FaultRule rule{Fault::kRefuseDefun};
    rule.name = L"qvl_b";
    InjectFault(rule);
    // Guarded so that a reordering of kKinds stops the test instead of checking the wrong kind.
    const Kind& k = kKinds[8];
    ASSERT_EQ(k.fault, Fault::kRefuseDefun);
    // Target 1 defines qvl_b, so only its attempts are refused.
    EXPECT_EQ(Pattern(*this, k, {0, 1, 0, 1}), ".F.F");
}

TEST_F(FaultTest, RulesCountOnTheirOwnAndOperationsThatFailAnywayDoNotCount)
{
    // Two rules on appends: both see every append.
    FaultRule first{Fault::kFailAppend};
    first.count = 1;
    FaultRule second{Fault::kFailAppend};
    second.skip = 2;
    second.count = 1;
    InjectFault(first);
    InjectFault(second);
    const Kind& append = kKinds[3];
    // The first rule faults append 1 and is used up; the second skips appends 1 and 2 (the faulted
    // one included) and faults append 3, giving "F.F.".
    EXPECT_EQ(Pattern(*this, append, {0, 0, 0, 0}), "F.F.");
    ClearFaults();

    // An erase refused for want of write access does not use up the skip.
    FaultRule erase{Fault::kFailErase};
    erase.skip = 1;
    erase.count = 1;
    InjectFault(erase);
    AcDbObject* obj = OpenOrFail(entity[0], AcDb::kForRead);
    // This erase fails anyway because the object is only open for read, so the skip of 1 is still
    // unused and falls on the first attempt below.
    EXPECT_EQ(obj->erase(), Acad::eNotOpenForWrite);
    obj->close();
    EXPECT_EQ(Pattern(*this, kKinds[5], {0, 0, 0}), ".F.");
}

TEST_F(FaultTest, TheDriversOwnSetUpMeetsNoFaults)
{
    for (Fault kind : {Fault::kFailOpen, Fault::kFailAppend, Fault::kThrowOnAppend, Fault::kFailSetAt})
        InjectFault(FaultRule{kind});
    // The fixture's own helpers must succeed while open, append and set-at rules are active,
    // whereas the plain open below is faulted.
    AcDbObjectId id = AddSquare(9, 9);
    EXPECT_TRUE(id.isValid());
    SetExtensionEntry(id, L"Orrin_Mapfile", AcDbXrecord());
    AcDbObject* obj = nullptr;
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eInvalidOpenState); // the plug-in's open does
}
