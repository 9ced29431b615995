// The drawing database of the stand-in host: open states, erase, clone,
// extension dictionaries, dictionaries, the block table, appending, ids
// across drawings, locks, and the misuse the host records.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "host_fixture.h"

using namespace qvlhost;

namespace
{
enum class Op
{
    kRead,
    kWrite,
    kReadErased,
    kWriteErased,
    kClose,
    kUpgrade,
    kDowngrade,
    kErase,
    kUnerase,
};

struct Step
{
    Op op;
    Acad::ErrorStatus expect;
    int readers; // open state after the step: readers, -1 when open for write
};

struct OpenCase
{
    const char* name;
    std::vector<Step> steps;
};

// Steps in a case run in order against one object, so each expected state depends on the rows
// before it. In the first case, two reads give 2 readers. Write then fails with eWasOpenForRead,
// and upgrade fails with eHadMultipleReaders. Closing one reader leaves 1, so upgrade succeeds and
// readers becomes -1. A failed step must leave the open state unchanged, which is why its row
// repeats the previous readers value.
const OpenCase kOpenCases[] = {
    {"many readers, then one writer",
     {{Op::kRead, Acad::eOk, 1},
      {Op::kRead, Acad::eOk, 2},
      {Op::kWrite, Acad::eWasOpenForRead, 2},
      {Op::kUpgrade, Acad::eHadMultipleReaders, 2},
      {Op::kClose, Acad::eOk, 1},
      {Op::kUpgrade, Acad::eOk, -1},
      {Op::kRead, Acad::eWasOpenForWrite, -1},
      {Op::kWrite, Acad::eWasOpenForWrite, -1},
      {Op::kUpgrade, Acad::eWasOpenForWrite, -1},
      {Op::kClose, Acad::eOk, 0},
      {Op::kWrite, Acad::eOk, -1},
      {Op::kClose, Acad::eOk, 0}}},
    {"downgrade lets readers in",
     {{Op::kWrite, Acad::eOk, -1},
      {Op::kDowngrade, Acad::eOk, 1},
      {Op::kDowngrade, Acad::eNotOpenForWrite, 1},
      {Op::kRead, Acad::eOk, 2},
      {Op::kClose, Acad::eOk, 1},
      {Op::kClose, Acad::eOk, 0},
      {Op::kUpgrade, Acad::eNotOpenForRead, 0}}},
    {"erased objects open only when asked for",
     {{Op::kRead, Acad::eOk, 1},
      {Op::kErase, Acad::eNotOpenForWrite, 1},
      {Op::kUpgrade, Acad::eOk, -1},
      {Op::kErase, Acad::eOk, -1},
      {Op::kErase, Acad::eWasErased, -1},
      {Op::kClose, Acad::eOk, 0},
      {Op::kRead, Acad::eWasErased, 0},
      {Op::kWrite, Acad::eWasErased, 0},
      {Op::kReadErased, Acad::eOk, 1},
      {Op::kClose, Acad::eOk, 0},
      {Op::kWriteErased, Acad::eOk, -1},
      {Op::kUnerase, Acad::eOk, -1},
      {Op::kClose, Acad::eOk, 0},
      {Op::kRead, Acad::eOk, 1},
      {Op::kClose, Acad::eOk, 0}}},
};

// Runs one Op against the object. Open ops go through the id and ignore the pointer they return,
// because the checks read state from obj. All other ops call obj directly. The erased variants
// pass true as the fourth argument, so erased objects may open.
Acad::ErrorStatus Apply(Op op, AcDbObjectId id, AcDbObject* obj)
{
    // Only fills the out parameter of the open calls; nothing reads it afterwards.
    AcDbObject* opened = nullptr;
    switch (op)
    {
    case Op::kRead:
        return acdbOpenAcDbObject(opened, id, AcDb::kForRead);
    case Op::kWrite:
        return acdbOpenAcDbObject(opened, id, AcDb::kForWrite);
    case Op::kReadErased:
        return acdbOpenAcDbObject(opened, id, AcDb::kForRead, true);
    case Op::kWriteErased:
        return acdbOpenAcDbObject(opened, id, AcDb::kForWrite, true);
    case Op::kClose:
        return obj->close();
    case Op::kUpgrade:
        return obj->upgradeOpen();
    case Op::kDowngrade:
        return obj->downgradeOpen();
    case Op::kErase:
        return obj->erase(true);
    case Op::kUnerase:
        return obj->erase(false);
    }
    // Reached only for an Op value that no case handles, so every path still returns a status.
    return Acad::eNotImplementedYet;
}
} // namespace

// For each scenario, checks after every step the returned status and the write and read flags
// implied by readers. It also checks that the database counts the object as open exactly when
// readers is non-zero.
TEST_F(HostTest, OpenStatesFollowManyReadersOrOneWriter)
{
    for (const OpenCase& c : kOpenCases)
    {
        SCOPED_TRACE(c.name);
        // A fresh square for each case, so open state from one scenario never carries into the
        // next.
        AcDbObjectId id = AddSquare();
        // qvlPeek yields the stored object without opening it, so close, upgrade and erase can be
        // called on it directly.
        AcDbObject* obj = db->qvlPeek(id);
        ASSERT_NE(obj, nullptr);
        for (std::size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& s = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            EXPECT_EQ(Apply(s.op, id, obj), s.expect);
            // readers of -1 means open for write; any non-zero value means readable.
            EXPECT_EQ(obj->isWriteEnabled(), s.readers < 0);
            EXPECT_EQ(obj->isReadEnabled(), s.readers != 0);
            // qvlOpenCount counts objects, not openers, so two readers of the one square still
            // give 1.
            EXPECT_EQ(db->qvlOpenCount(), s.readers != 0 ? 1 : 0);
        }
    }
}

TEST_F(HostTest, OpenGivesTheObjectOrNothing)
{
    AcDbObjectId id = AddSquare();
    // A non-null seed, so the test can see that a failed open writes nullptr into the out
    // parameter rather than leaving it as it was.
    AcDbObject* obj = reinterpret_cast<AcDbObject*>(0x1);
    // A default AcDbObjectId is null and is refused with eNullObjectId.
    EXPECT_EQ(acdbOpenAcDbObject(obj, AcDbObjectId(), AcDb::kForRead), Acad::eNullObjectId);
    EXPECT_EQ(obj, nullptr);

    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eOk);
    // The pointer handed out is the very object the database stores, which reports its own id and
    // drawing.
    EXPECT_EQ(obj, db->qvlPeek(id));
    EXPECT_EQ(obj->objectId(), id);
    EXPECT_EQ(obj->database(), db);
    EXPECT_FALSE(obj->isNewObject());
    AcDbObject* again = reinterpret_cast<AcDbObject*>(0x1);
    // A write open while this reader still holds the object fails and again clears the out
    // pointer.
    EXPECT_EQ(acdbOpenAcDbObject(again, id, AcDb::kForWrite), Acad::eWasOpenForRead);
    EXPECT_EQ(again, nullptr);
    obj->close();
}

// acdbOpenObject checks the class of the opened object. A line is not a polyline, so the call
// fails, clears the pointer and leaves nothing open, as the open count of 0 shows. A class derived
// from AcDbPolyline is accepted, and isA still reports the derived class.
TEST_F(HostTest, OpenObjectChecksTheClassAndClosesOnMismatch)
{
    AcDbObjectId line = AddEntity(new AcDbLine(AcGePoint3d(0, 0, 0), AcGePoint3d(1, 1, 0)));
    AcDbObjectId derived = AddEntity(new AcDbQvlDerivedPolyline());

    AcDbPolyline* pl = nullptr;
    EXPECT_EQ(acdbOpenObject(pl, line, AcDb::kForRead), Acad::eNotThatKindOfClass);
    EXPECT_EQ(pl, nullptr);
    EXPECT_EQ(db->qvlOpenCount(), 0);

    ASSERT_EQ(acdbOpenObject(pl, derived, AcDb::kForRead), Acad::eOk);
    EXPECT_EQ(pl->isA(), AcDbQvlDerivedPolyline::desc());
    EXPECT_NE(pl->isA(), AcDbPolyline::desc());
    pl->close();
}

TEST_F(HostTest, ClassDescriptorsFollowTheHierarchy)
{
    struct Case
    {
        AcRxClass* cls;
        AcRxClass* other;
        bool derived;
    };
    // Each row asks whether cls derives from other. A class counts as derived from itself, a
    // parent does not derive from its child, and a null other gives false.
    const Case cases[] = {
        {AcDbPolyline::desc(), AcDbPolyline::desc(), true},
        {AcDbPolyline::desc(), AcDbEntity::desc(), true},
        {AcDbPolyline::desc(), AcDbObject::desc(), true},
        {AcDbPolyline::desc(), AcRxObject::desc(), true},
        {AcDbQvlDerivedPolyline::desc(), AcDbPolyline::desc(), true},
        {AcDbPolyline::desc(), AcDbQvlDerivedPolyline::desc(), false},
        {AcDbLine::desc(), AcDbPolyline::desc(), false},
        {AcDbCircle::desc(), AcDbEntity::desc(), true},
        {AcDbXrecord::desc(), AcDbEntity::desc(), false},
        {AcDbDictionary::desc(), AcDbObject::desc(), true},
        {AcDbBlockTableRecord::desc(), AcDbEntity::desc(), false},
        {AcDbPolyline::desc(), nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls->isDerivedFrom(c.other), c.derived)
            << std::string(c.cls->name(), c.cls->name() + wcslen(c.cls->name()));
    EXPECT_EQ(std::wstring(AcDbPolyline::desc()->name()), L"AcDbPolyline");
    EXPECT_EQ(AcDbPolyline::desc()->myParent(), AcDbEntity::desc());

    AcDbQvlDerivedPolyline derived;
    AcDbLine line;
    // cast returns the same pointer for an instance of the class or of a subclass, and nullptr
    // otherwise, including for a null argument.
    EXPECT_EQ(AcDbPolyline::cast(&derived), &derived);
    EXPECT_EQ(AcDbPolyline::cast(&line), nullptr);
    EXPECT_EQ(AcDbEntity::cast(&line), &line);
    EXPECT_EQ(AcDbPolyline::cast(nullptr), nullptr);
}

TEST_F(HostTest, CloneIsADeepCopyInNoDatabase)
{
    auto* pl = new AcDbPolyline();
    // Vertices get distinct bulges, widths and identifiers, so each copied value can be traced to
    // one vertex.
    pl->addVertexAt(0, AcGePoint2d(0, 0), 0.5, 0.1, 0.2, 7);
    pl->addVertexAt(1, AcGePoint2d(4, 0), 0.0, 0.3, 0.3, 8);
    pl->addVertexAt(2, AcGePoint2d(4, 3));
    pl->setClosed(true);
    pl->setLayer(L"Участки");
    pl->setColorIndex(3);
    AcDbObjectId id = AddEntity(pl);
    AcDbXrecord data;
    data.setData({L"map"});
    // Gives the source an extension dictionary, so the test can show the clone does not carry it
    // over.
    SetExtensionEntry(id, L"Orrin_Mapfile", data);

    AcDbPolyline* src = nullptr;
    ASSERT_EQ(acdbOpenObject(src, id, AcDb::kForRead), Acad::eOk);
    ASSERT_FALSE(src->extensionDictionary().isNull());
    // clone returns a base pointer and cast recovers the polyline. unique_ptr owns the copy
    // because it belongs to no database.
    std::unique_ptr<AcDbPolyline> copy(AcDbPolyline::cast(src->clone()));
    // The source is closed straight after cloning, so none of the checks below rely on it being
    // open.
    src->close();
    ASSERT_TRUE(copy);

    // A clone is new, has no id, database or extension dictionary, yet is write-enabled so it can
    // be changed before it is added anywhere.
    EXPECT_TRUE(copy->isNewObject());
    EXPECT_TRUE(copy->objectId().isNull());
    EXPECT_EQ(copy->database(), nullptr);
    EXPECT_TRUE(copy->extensionDictionary().isNull());
    EXPECT_TRUE(copy->isWriteEnabled());
    EXPECT_EQ(copy->isA(), AcDbPolyline::desc());
    EXPECT_TRUE(copy->isClosed());
    EXPECT_EQ(std::wstring(copy->layer()), L"Участки");
    EXPECT_EQ(copy->colorIndex(), 3);
    ASSERT_EQ(copy->numVerts(), 3u);
    AcGePoint2d p;
    double bulge = 0, sw = 0, ew = 0;
    int vid = 0;
    copy->getPointAt(1, p);
    copy->getBulgeAt(0, bulge);
    copy->getWidthsAt(0, sw, ew);
    copy->getVertexIdentifierAt(1, vid);
    EXPECT_EQ(p.x, 4.0);
    EXPECT_EQ(bulge, 0.5);
    EXPECT_EQ(sw, 0.1);
    EXPECT_EQ(ew, 0.2);
    EXPECT_EQ(vid, 8);

    // The copy is its own: changing it leaves the drawing alone.
    copy->setPointAt(1, AcGePoint2d(9, 9));
    // Reads the stored polyline without opening it, so the comparison leaves open state alone.
    auto* original = AcDbPolyline::cast(db->qvlPeek(id));
    original->getPointAt(1, p);
    EXPECT_EQ(p.x, 4.0);
}

TEST_F(HostTest, CloneKeepsTheExactClassOfEveryKind)
{
    // One object of each host kind, including the derived polyline, so the loop checks that clone
    // keeps the exact class of each.
    std::vector<std::unique_ptr<AcDbObject>> objects;
    objects.emplace_back(new AcDbLine(AcGePoint3d(1, 2, 0), AcGePoint3d(3, 4, 0)));
    objects.emplace_back(new AcDbCircle(AcGePoint3d(1, 2, 0), 5.0));
    objects.emplace_back(new AcDbPolyline());
    objects.emplace_back(new AcDbQvlDerivedPolyline());
    objects.emplace_back(new AcDbXrecord());
    objects.emplace_back(new AcDbDictionary());
    for (const auto& obj : objects)
    {
        // Held as AcRxObject so one loop covers every kind.
        std::unique_ptr<AcRxObject> copy(obj->clone());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->isA(), obj->isA());
    }
    auto* line = static_cast<AcDbLine*>(objects[0].get());
    std::unique_ptr<AcDbLine> lineCopy(AcDbLine::cast(line->clone()));
    EXPECT_EQ(lineCopy->endPoint().y, 4.0);
    auto* circle = static_cast<AcDbCircle*>(objects[1].get());
    std::unique_ptr<AcDbCircle> circleCopy(AcDbCircle::cast(circle->clone()));
    EXPECT_EQ(circleCopy->radius(), 5.0);
    EXPECT_EQ(circleCopy->center().x, 1.0);
}

TEST_F(HostTest, ExtensionDictionaryIsCreatedOnceForAnObjectOpenForWrite)
{
    AcDbPolyline loose;
    // An object outside a database cannot get an extension dictionary.
    EXPECT_EQ(loose.createExtensionDictionary(), Acad::eNotInDatabase);

    AcDbObjectId id = AddSquare();
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eOk);
    // On a read-open object creation fails and no dictionary id appears.
    EXPECT_EQ(obj->createExtensionDictionary(), Acad::eNotOpenForWrite);
    EXPECT_TRUE(obj->extensionDictionary().isNull());
    ASSERT_EQ(obj->upgradeOpen(), Acad::eOk);
    EXPECT_EQ(obj->createExtensionDictionary(), Acad::eOk);
    AcDbObjectId dictId = obj->extensionDictionary();
    // A second call returns eAlreadyInDb and leaves the id as it was.
    EXPECT_EQ(obj->createExtensionDictionary(), Acad::eAlreadyInDb);
    EXPECT_EQ(obj->extensionDictionary(), dictId);
    obj->close();

    // The dictionary id belongs to the same drawing as its object.
    ASSERT_TRUE(dictId.isValid());
    EXPECT_EQ(dictId.database(), db);
    AcDbDictionary* dict = nullptr;
    ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForRead), Acad::eOk); // created closed
    // The dictionary is owned by the object it extends and starts empty.
    EXPECT_EQ(dict->ownerId(), id);
    EXPECT_EQ(dict->numEntries(), 0u);
    dict->close();
}

TEST_F(HostTest, DictionarySetAtAddsTheObjectOpenForWriteAndGetAtIgnoresCase)
{
    AcDbObjectId id = AddSquare();
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eOk);
    obj->createExtensionDictionary();
    AcDbObjectId dictId = obj->extensionDictionary();
    obj->close();

    AcDbDictionary* dict = nullptr;
    ASSERT_EQ(acdbOpenObject(dict, dictId, AcDb::kForRead), Acad::eOk);
    auto* first = new AcDbXrecord();
    first->setData({L"one"});
    AcDbObjectId firstId;
    // setAt on a read-open dictionary fails and leaves the record new, so it still belongs to the
    // caller.
    EXPECT_EQ(dict->setAt(L"Orrin_Mapfile", first, firstId), Acad::eNotOpenForWrite);
    EXPECT_TRUE(first->isNewObject());
    ASSERT_EQ(dict->upgradeOpen(), Acad::eOk);
    // Once the dictionary is writable, a null object is refused.
    EXPECT_EQ(dict->setAt(L"Orrin_Mapfile", nullptr, firstId), Acad::eNullObjectPointer);
    // On success the record joins the database, takes its id and the dictionary as owner, and
    // stays open for write, so the caller must close it.
    ASSERT_EQ(dict->setAt(L"Orrin_Mapfile", first, firstId), Acad::eOk);
    EXPECT_EQ(first->objectId(), firstId);
    EXPECT_TRUE(first->isWriteEnabled());
    EXPECT_EQ(first->ownerId(), dictId);
    // In a database now: a second dictionary entry cannot take it.
    AcDbObjectId sameId;
    EXPECT_EQ(dict->setAt(L"other", first, sameId), Acad::eAlreadyInDb);
    first->close();

    AcDbObjectId found;
    EXPECT_EQ(dict->getAt(L"ORRIN_MAPFILE", found), Acad::eOk);
    EXPECT_EQ(found, firstId);
    EXPECT_EQ(dict->getAt(L"missing", found), Acad::eKeyNotFound);
    AcDbObject* entry = nullptr;
    // The overload that opens the entry also clears its out pointer when the key is missing.
    EXPECT_EQ(dict->getAt(L"missing", entry, AcDb::kForRead), Acad::eKeyNotFound);
    EXPECT_EQ(entry, nullptr);

    // The same key again replaces the entry; the replaced object is erased.
    auto* second = new AcDbXrecord();
    second->setData({L"two"});
    AcDbObjectId secondId;
    // This key differs from the stored one only in case, so it replaces the entry. One entry
    // remains and the first record is erased.
    ASSERT_EQ(dict->setAt(L"orrin_mapfile", second, secondId), Acad::eOk);
    second->close();
    EXPECT_EQ(dict->numEntries(), 1u);
    EXPECT_TRUE(firstId.isErased());
    ASSERT_EQ(dict->getAt(L"Orrin_Mapfile", entry, AcDb::kForRead), Acad::eOk);
    ASSERT_NE(AcDbXrecord::cast(entry), nullptr);
    EXPECT_EQ(AcDbXrecord::cast(entry)->data(), std::vector<std::wstring>{L"two"});
    entry->close();
    dict->close();

    // A dictionary that is not in a database cannot hold entries.
    AcDbDictionary loose;
    auto* x = new AcDbXrecord();
    AcDbObjectId xId;
    // Refused before the record is taken, so x is still the caller's to delete.
    EXPECT_EQ(loose.setAt(L"k", x, xId), Acad::eNotInDatabase);
    delete x;
}

TEST_F(HostTest, BlockTableIteratorSkipsErasedRecordsWhenAsked)
{
    AcDbBlockTable* table = nullptr;
    // Opened for write so that records can be added.
    ASSERT_EQ(db->getBlockTable(table, AcDb::kForWrite), Acad::eOk);
    auto* extra = new AcDbBlockTableRecord();
    extra->setName(L"Extra");
    AcDbObjectId extraId;
    ASSERT_EQ(table->add(extraId, extra), Acad::eOk);
    extra->close();
    auto* dup = new AcDbBlockTableRecord();
    dup->setName(L"EXTRA");
    AcDbObjectId dupId;
    // Record names compare without regard to case, so EXTRA clashes with Extra. The rejected
    // record stays with the caller and is deleted here.
    EXPECT_EQ(table->add(dupId, dup), Acad::eDuplicateKey);
    delete dup;
    // Index 1 is the second record of a new drawing; the name lists below show it is paper space.
    const AcDbObjectId paperId = table->qvlRecords().at(1);
    table->close();

    // Erase paper space, the second record.
    AcDbObject* paper = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(paper, paperId, AcDb::kForWrite), Acad::eOk);
    paper->erase();
    paper->close();

    // Collects record names in iteration order. getRecord passes true so erased records can still
    // be opened when they are not skipped, and any failed open just skips that record. After the
    // loop, a done iterator must answer eOutOfRange for both the record and its id.
    auto names = [&](bool forward, bool skipDeleted) {
        std::vector<std::wstring> out;
        AcDbBlockTable* t = nullptr;
        EXPECT_EQ(db->getBlockTable(t, AcDb::kForRead), Acad::eOk);
        AcDbBlockTableIterator* it = nullptr;
        EXPECT_EQ(t->newIterator(it, forward, skipDeleted), Acad::eOk);
        for (; !it->done(); it->step(forward, skipDeleted))
        {
            AcDbBlockTableRecord* rec = nullptr;
            if (it->getRecord(rec, AcDb::kForRead, true) != Acad::eOk)
                continue;
            const ACHAR* name = nullptr;
            rec->getName(name);
            out.push_back(name);
            rec->close();
        }
        AcDbBlockTableRecord* rec = nullptr;
        AcDbObjectId recId;
        EXPECT_EQ(it->getRecord(rec, AcDb::kForRead), Acad::eOutOfRange); // done
        EXPECT_EQ(it->getRecordId(recId), Acad::eOutOfRange);
        delete it;
        t->close();
        return out;
    };
    using V = std::vector<std::wstring>;
    // Records come in the order they were added, model space, paper space, then Extra. The
    // backward pass reverses that order, and skipping drops the erased paper space.
    EXPECT_EQ(names(true, true), (V{L"*Model_Space", L"Extra"}));
    EXPECT_EQ(names(true, false), (V{L"*Model_Space", L"*Paper_Space", L"Extra"}));
    EXPECT_EQ(names(false, true), (V{L"Extra", L"*Model_Space"}));

    // Erased records at both ends leave the skipping iterator done at once
    // when nothing else remains.
    for (AcDbObjectId rid : {db->qvlModelSpaceId(), extraId})
    {
        AcDbObject* rec = nullptr;
        // Erasing model space and Extra leaves every record erased, the first and the last
        // included.
        ASSERT_EQ(acdbOpenAcDbObject(rec, rid, AcDb::kForWrite), Acad::eOk);
        rec->erase();
        rec->close();
    }
    EXPECT_TRUE(names(true, true).empty());
    EXPECT_TRUE(names(false, true).empty());
}

TEST_F(HostTest, AppendNeedsARecordOpenForWriteAndLeavesTheEntityOpenForWrite)
{
    AcDbBlockTableRecord* model = nullptr;
    ASSERT_EQ(acdbOpenObject(model, db->qvlModelSpaceId(), AcDb::kForRead), Acad::eOk);
    // The polyline starts as a new object owned by the test until it is appended.
    auto* pl = qvlhost::MakePolyline({{0, 0}, {1, 0}}, false);
    AcDbObjectId id;
    // A read-open record refuses, and pl stays new and unowned by any database.
    EXPECT_EQ(model->appendAcDbEntity(id, pl), Acad::eNotOpenForWrite);
    EXPECT_TRUE(pl->isNewObject());
    EXPECT_EQ(model->appendAcDbEntity(id, nullptr), Acad::eNullObjectPointer);
    ASSERT_EQ(model->upgradeOpen(), Acad::eOk);
    // Success gives pl its id and model space as owner, and leaves it open for write.
    ASSERT_EQ(model->appendAcDbEntity(id, pl), Acad::eOk);
    EXPECT_EQ(pl->objectId(), id);
    EXPECT_TRUE(pl->isWriteEnabled());
    EXPECT_EQ(pl->ownerId(), db->qvlModelSpaceId());
    AcDbObjectId again;
    // Appending the same entity again fails and leaves the out id null.
    EXPECT_EQ(model->appendAcDbEntity(again, pl), Acad::eAlreadyInDb);
    EXPECT_TRUE(again.isNull());
    // The record holds the entity exactly once despite the repeated attempts.
    EXPECT_EQ(model->qvlEntities(), std::vector<AcDbObjectId>{id});
    pl->close();
    model->close();

    // A record that is not in a database takes nothing.
    AcDbBlockTableRecord loose;
    auto* other = new AcDbLine();
    // The record is checked first, so other is still the caller's and is deleted here.
    EXPECT_EQ(loose.appendAcDbEntity(again, other), Acad::eNotInDatabase);
    delete other;
}

TEST_F(HostTest, NewDrawingHasModelAndPaperSpace)
{
    AcDbBlockTable* table = nullptr;
    ASSERT_EQ(db->getBlockTable(table, AcDb::kForRead), Acad::eOk);
    // A new drawing has exactly two block records, with model space first.
    ASSERT_EQ(table->qvlRecords().size(), 2u);
    EXPECT_EQ(table->qvlRecords()[0], db->qvlModelSpaceId());
    EXPECT_EQ(table->objectId(), db->blockTableId());
    table->close();
    // The fixture's drawing is the working database, and Drawing() reports the same one.
    EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), db);
    EXPECT_EQ(Drawing(), db);

    // Built with false, the database has no block table, so getBlockTable reports a null id
    // instead of opening anything.
    AcDbDatabase bare(false);
    EXPECT_TRUE(bare.blockTableId().isNull());
    EXPECT_EQ(bare.getBlockTable(table, AcDb::kForRead), Acad::eNullObjectId);
}

TEST_F(HostTest, IdsOfAReplacedDrawingNameNothingButKeepTheirOrder)
{
    AcDbObjectId a = AddSquare();
    AcDbObjectId b = AddSquare(2, 0);
    ads_name oldName;
    ASSERT_EQ(acdbGetAdsName(oldName, a), Acad::eOk);
    EXPECT_TRUE(a < b);

    // Once a new drawing replaces the fixture one, ids from the old drawing are neither valid nor
    // null and report no database, yet they still compare in their former order.
    AcDbDatabase* next = NewDrawing();
    db = next;
    EXPECT_FALSE(a.isValid());
    EXPECT_FALSE(a.isNull());
    EXPECT_EQ(a.database(), nullptr);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
    AcDbObject* obj = nullptr;
    // A dead id is not null, so opening it gives ePermanentlyErased rather than eNullObjectId.
    EXPECT_EQ(acdbOpenAcDbObject(obj, a, AcDb::kForRead), Acad::ePermanentlyErased);
    AcDbObjectId back;
    // The ads name taken earlier no longer maps back to any id.
    EXPECT_NE(acdbGetObjectId(back, oldName), Acad::eOk);
    EXPECT_TRUE(back.isNull());
    // The old handle is not found in the new drawing either.
    EXPECT_TRUE(next->qvlIdFromHandle(a.handle()).isNull());

    // New objects come after every old one; handles are never reused.
    AcDbObjectId c = AddSquare();
    // c, made in the new drawing, sorts after b because handles keep counting across drawings.
    EXPECT_TRUE(b < c);
    EXPECT_NE(c.handle(), a.handle());
    // A null id sorts before any other id and is not less than itself.
    EXPECT_TRUE(AcDbObjectId() < a);
    EXPECT_FALSE(AcDbObjectId() < AcDbObjectId());
}

TEST_F(HostTest, ForgettingDrawingsStartsHandlesAfreshOnlyWhenNoDrawingIsLeft)
{
    AddSquare();
    // Forgetting every drawing leaves no working drawing.
    ForgetDrawings();
    EXPECT_EQ(Drawing(), nullptr);
    db = NewDrawing();
    // With no drawing left, handles restart, so the new block table gets handle 1.
    EXPECT_EQ(db->blockTableId().handle(), 1);
    const int64_t first = AddSquare().handle();
    ForgetDrawings();
    db = NewDrawing();
    const AcDbObjectId again = AddSquare();
    // After another restart, the same steps produce the same handle, and it resolves to the new
    // object.
    EXPECT_EQ(again.handle(), first);
    EXPECT_EQ(db->qvlIdFromHandle(first), again);

    // While another drawing lives, handles go on counting.
    const int64_t second = again.handle();
    // own stays alive outside the fixture, so forgetting the fixture's drawings does not restart
    // the count, and the next handle exceeds second.
    AcDbDatabase own;
    ForgetDrawings();
    db = NewDrawing();
    EXPECT_GT(AddSquare().handle(), second);
}

TEST_F(HostTest, DestroyingTheWorkingDrawingLeavesNoWorkingDrawing)
{
    {
        AcDbDatabase own;
        // Destroying the database that is working at the end of this scope clears the working
        // database. Drawing() is then null until a new drawing is made.
        acdbHostApplicationServices()->setWorkingDatabase(&own);
        EXPECT_EQ(Drawing(), &own);
    }
    EXPECT_EQ(acdbHostApplicationServices()->workingDatabase(), nullptr);
    EXPECT_EQ(Drawing(), nullptr);
    db = NewDrawing();
    EXPECT_EQ(Drawing(), db);
}

TEST_F(HostTest, EntityPropertiesCopyAndNeedWriteAccess)
{
    auto* src = new AcDbLine();
    src->setLayer(L"Граница");
    src->setColorIndex(1);
    src->setLinetype(L"DASHED");
    src->setLineWeight(AcDb::kLnWt050);
    src->setLinetypeScale(2.5);
    AcDbObjectId srcId = AddEntity(src);

    AcDbEntity* source = nullptr;
    ASSERT_EQ(acdbOpenObject(source, srcId, AcDb::kForRead), Acad::eOk);
    AcDbPolyline target;
    // Copies layer, colour, linetype, line weight and linetype scale from the source. The target
    // is outside any database and still accepts them; a null source is refused.
    EXPECT_EQ(target.setPropertiesFrom(source), Acad::eOk);
    EXPECT_EQ(target.setPropertiesFrom(nullptr), Acad::eNullObjectPointer);
    source->close();
    EXPECT_EQ(std::wstring(target.layer()), L"Граница");
    EXPECT_EQ(target.colorIndex(), 1);
    EXPECT_EQ(std::wstring(target.linetype()), L"DASHED");
    EXPECT_EQ(target.lineWeight(), AcDb::kLnWt050);
    EXPECT_EQ(target.linetypeScale(), 2.5);

    struct Bad
    {
        const char* what;
        Acad::ErrorStatus es;
    };
    // Each setter runs while the table is built, and each must fail. The colour and scale checks
    // after the loop show that the refused calls left the earlier values in place.
    const Bad bad[] = {
        {"colour 257", target.setColorIndex(257)},
        {"colour -1", target.setColorIndex(-1)},
        {"empty layer", target.setLayer(L"")},
        {"null linetype", target.setLinetype(nullptr)},
        {"scale 0", target.setLinetypeScale(0.0)},
        {"scale NaN", target.setLinetypeScale(std::nan(""))},
    };
    for (const Bad& b : bad)
        EXPECT_NE(b.es, Acad::eOk) << b.what;
    EXPECT_EQ(target.colorIndex(), 1);
    EXPECT_EQ(target.linetypeScale(), 2.5);
}

TEST_F(HostTest, DocumentLocksAreCountedWhileHeld)
{
    AcDbObjectId id = AddSquare();
    {
        // Locks taken by database and by object id both count, and the count falls back to 0 as
        // each leaves scope.
        AcAxDocLock lock(db);
        EXPECT_EQ(lock.lockStatus(), Acad::eOk);
        EXPECT_EQ(DocLocksHeld(), 1);
        AcAxDocLock byId(id);
        EXPECT_EQ(byId.lockStatus(), Acad::eOk);
        EXPECT_EQ(DocLocksHeld(), 2);
    }
    EXPECT_EQ(DocLocksHeld(), 0);
    // A null database or a null id gives a failing status and adds nothing to the count.
    AcAxDocLock none(static_cast<AcDbDatabase*>(nullptr));
    EXPECT_NE(none.lockStatus(), Acad::eOk);
    AcAxDocLock nullId(AcDbObjectId::kNull);
    EXPECT_NE(nullId.lockStatus(), Acad::eOk);
    EXPECT_EQ(DocLocksHeld(), 0);
}

// ---------------------------------------------------------------------------
// Misuse: recorded as host errors, never a crash or a double delete.

TEST_F(HostTest, DeletingAnObjectOfTheDatabaseIsRecordedAndTheIdGoesDead)
{
    // This test expects recorded errors, so the fixture's error check is switched off.
    checkHostErrors = false;
    AcDbObjectId id = AddSquare();
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForWrite), Acad::eOk);
    // Deleting an object that the database holds records one error. The id becomes invalid,
    // nothing stays open, and later opens return ePermanentlyErased.
    delete obj;
    ASSERT_EQ(HostErrors().size(), 1u);
    EXPECT_NE(HostErrors()[0].find(L"deleted directly"), std::wstring::npos);
    EXPECT_FALSE(id.isValid());
    EXPECT_EQ(db->qvlOpenCount(), 0);
    EXPECT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::ePermanentlyErased);
    // The drawing is then destroyed without touching the deleted object.
    db = NewDrawing();
}

TEST_F(HostTest, ChangesWithoutWriteAccessAreRefusedAndRecorded)
{
    // Errors are expected, so the fixture's check is switched off again.
    checkHostErrors = false;
    AcDbObjectId id = AddSquare();
    auto* pl = AcDbPolyline::cast(db->qvlPeek(id)); // not opened at all
    ASSERT_NE(pl, nullptr);
    // setClosed gives no status to check here; the later isClosed check shows the change was
    // refused.
    pl->setClosed(false);
    EXPECT_EQ(pl->setConstantWidth(1.0), Acad::eNotOpenForWrite);
    EXPECT_EQ(pl->addVertexAt(0, AcGePoint2d(5, 5)), Acad::eNotOpenForWrite);
    EXPECT_EQ(pl->setLayer(L"X"), Acad::eNotOpenForWrite);
    EXPECT_TRUE(pl->isClosed());
    EXPECT_EQ(pl->numVerts(), 4u);
    EXPECT_EQ(std::wstring(pl->layer()), L"0");
    // One recorded error for each of the four refused setters, setClosed included.
    EXPECT_EQ(HostErrors().size(), 4u);

    // Clears the recorded errors so the counts below start again from zero.
    ClearRecords();
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eOk);
    // pl is the same object, now open only for read, so marking its graphics modified is recorded
    // as an error.
    pl->recordGraphicsModified(false);
    EXPECT_EQ(HostErrors().size(), 1u);
    obj->close();
    EXPECT_EQ(obj->close(), Acad::eInvalidOpenState); // closed twice
    AcDbLine loose;
    EXPECT_EQ(loose.close(), Acad::eNotInDatabase);
    // The double close and the close of a loose line add the second and third errors.
    EXPECT_EQ(HostErrors().size(), 3u);
}

TEST_F(HostTest, ADrawingDestroyedWithOpenObjectsIsRecorded)
{
    // Errors are expected, so the fixture's check is switched off.
    checkHostErrors = false;
    AcDbObjectId id = AddSquare();
    AcDbObject* obj = nullptr;
    ASSERT_EQ(acdbOpenAcDbObject(obj, id, AcDb::kForRead), Acad::eOk);
    // Replacing the drawing while obj is still open for read records one error giving the open
    // count, and the id goes invalid with its drawing.
    db = NewDrawing();
    ASSERT_EQ(HostErrors().size(), 1u);
    EXPECT_NE(HostErrors()[0].find(L"1 objects still open"), std::wstring::npos);
    EXPECT_FALSE(id.isValid());
}
