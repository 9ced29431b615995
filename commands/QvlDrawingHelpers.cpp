// Reading and writing the current drawing, and the message box.
//
// Every helper opens what it needs with acdbOpenAcDbObject and closes it
// again before it returns, also when something throws. A failure is shown
// (and sometimes written to the debugger output) by the helper itself, which
// then returns its neutral result so that the calling operation can go on
// with the next entity.

#include "QvlDrawingHelpers.h"

#include <memory>
#include <string>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/format.hpp>

#include "winstub.h"

namespace
{

// Caption of every box that ShowErrorMessage shows.
const wchar_t* const kErrorCaption = L"Сообщение об ошибке";

// Closes an opened database object when it goes out of scope.
struct CloseObject
{
    // Closes rather than deletes: an opened object stays owned by the database, and closing ends
    // this helper's access to it.
    void operator()(AcDbObject* object) const
    {
        if (object)
            object->close();
    }
};
// Each object the helpers open is held in one of these, so it is closed on every return path,
// including the exceptions caught by the catch-all handlers.
template <class T>
using Opened = std::unique_ptr<T, CloseObject>;

AcDbDatabase* WorkingDatabase()
{
    return acdbHostApplicationServices()->workingDatabase();
}

// Writes the id's old-style integer form to the debugger output.
void WriteInvalidIdLine(AcDbObjectId id)
{
    OutputDebugStringW((boost::wformat(L"\nInvalid ObjectId: %i") % id.asOldId()).str().c_str());
}

// A copy of the object as a database object owned by the caller, or null.
std::unique_ptr<AcDbObject> CloneObject(const AcDbObject& object)
{
    // clone() yields an AcRxObject; if the copy is not a database object, `copy` still owns it and
    // deletes it on return.
    std::unique_ptr<AcRxObject> copy(object.clone());
    AcDbObject* asObject = AcDbObject::cast(copy.get());
    if (!asObject)
        return nullptr;
    // Ownership moves to the result only after the cast succeeded, so the copy is neither leaked
    // nor deleted twice.
    copy.release();
    return std::unique_ptr<AcDbObject>(asObject);
}

} // namespace

void ShowErrorMessage(const std::wstring& text)
{
    MessageBoxW(adsw_acadMainWnd(), text.c_str(), kErrorCaption, MB_OK | MB_ICONWARNING);
}

// Always returns kStatusDone; any failure is only shown. Copies only between objects of exactly
// the same class, and for polylines it also carries over the constant width.
int CopyEntityProperties(AcDbObjectId sourceId, AcDbEntity* target)
{
    if (!target)
        return kStatusDone; // nothing to copy onto

    // The document stays locked until the function returns; if the lock cannot be taken, nothing
    // is read.
    AcAxDocLock lock(WorkingDatabase(), AcAxDocLock::kNormal);
    if (lock.lockStatus() != Acad::eOk)
        return kStatusDone;

    try
    {
        if (!sourceId.isValid())
        {
            WriteInvalidIdLine(sourceId);
            ShowErrorMessage(L"2: ID IS NOT VALID");
            return kStatusDone;
        }
        AcDbObject* opened = nullptr;
        if (acdbOpenAcDbObject(opened, sourceId, AcDb::kForRead, false) != Acad::eOk)
        {
            ShowErrorMessage(L"Error 402-28");
            return kStatusDone;
        }
        Opened<AcDbObject> source(opened);
        const AcDbEntity* sourceEntity = AcDbEntity::cast(source.get());
        // isA() compares exact classes, so a source of a derived class counts as a mismatch.
        if (sourceEntity && source->isA() == target->isA())
        {
            target->setPropertiesFrom(sourceEntity, true);
            const AcDbPolyline* sourcePolyline = AcDbPolyline::cast(sourceEntity);
            AcDbPolyline* targetPolyline = AcDbPolyline::cast(target);
            if (sourcePolyline && targetPolyline)
            {
                double width = 0.0;
                sourcePolyline->getConstantWidth(width);
                targetPolyline->setConstantWidth(width);
            }
        }
        else
        {
            ShowErrorMessage(L"Objects Mismatch!");
        }
    }
    catch (...)
    {
        ShowErrorMessage(L"Error 11-23");
    }
    return kStatusDone;
}

// The ring repeats its first point at the end, so that point is dropped and setClosed adds the
// closing side: a square ring of 5 points gives 4 vertices. Each vertex gets bulge 0 and widths of
// -1.
AcDbPolyline* RingToPolyline(const QvlRing& ring)
{
    const std::size_t n = ring.size();
    if (n < 3)
        return nullptr;
    auto polyline = std::make_unique<AcDbPolyline>(static_cast<unsigned int>(n - 1));
    for (std::size_t i = 0; i + 1 < n; ++i)
        polyline->addVertexAt(static_cast<unsigned int>(i), AcGePoint2d(ring[i].x(), ring[i].y()), 0.0, -1.0,
                              -1.0, 0);
    polyline->setClosed(true);
    return polyline.release();
}

// An open line keeps all n points as vertices, so 2 points give a 2-vertex polyline.
AcDbPolyline* LinestringToPolyline(const QvlLinestring& line)
{
    const std::size_t n = line.size();
    if (n < 2)
        return nullptr;
    auto polyline = std::make_unique<AcDbPolyline>(static_cast<unsigned int>(n));
    for (std::size_t i = 0; i < n; ++i)
        polyline->addVertexAt(static_cast<unsigned int>(i), AcGePoint2d(line[i].x(), line[i].y()), 0.0, -1.0,
                              -1.0, 0);
    polyline->setClosed(false);
    return polyline.release();
}

// Returns kStatusEmpty only when the object is not a polyline. An open polyline gives kStatusDone
// and an empty polygon, because the polygon is cleared first. Vertices that getPointAt cannot read
// are skipped.
int PolylineToPolygon(const AcDbObject* object, QvlPolygon& polygon)
{
    bg::clear(polygon);
    const AcDbPolyline* polyline = AcDbPolyline::cast(object);
    if (!polyline)
        return kStatusEmpty;
    if (!polyline->isClosed())
        return kStatusDone;

    QvlRing& outer = polygon.outer();
    const unsigned int count = polyline->numVerts();
    for (unsigned int i = 0; i < count; ++i)
    {
        AcGePoint2d point;
        if (polyline->getPointAt(i, point) == Acad::eOk)
            outer.push_back(QvlPoint(point.x, point.y));
    }
    // The first point is repeated so the ring is closed; bg::correct then brings the order and
    // closure to the polygon type's rules.
    if (!outer.empty())
        outer.push_back(outer.front());
    bg::correct(polygon);
    return kStatusDone;
}

// Appends to `line` without clearing it. A closed polyline adds one more point, which is why the
// reserve counts one extra.
int PolylineToLinestring(const AcDbObject* object, QvlLinestring& line)
{
    const AcDbPolyline* polyline = AcDbPolyline::cast(object);
    if (!polyline)
        return kStatusDone;
    const unsigned int count = polyline->numVerts();
    line.reserve(line.size() + count + (polyline->isClosed() ? 1 : 0));
    for (unsigned int i = 0; i < count; ++i)
    {
        AcGePoint2d point;
        if (polyline->getPointAt(i, point) == Acad::eOk)
            line.push_back(QvlPoint(point.x, point.y));
    }
    if (polyline->isClosed() && !line.empty())
        line.push_back(line.front());
    return kStatusDone;
}

// Only objects of exactly the AcDbPolyline class are taken, in id order. Each one is closed at the
// end of its iteration, while the caller keeps a clone that belongs to no database. Ids that fail
// to open are skipped silently.
int OpenPolylines(const QvlIdList& ids, std::list<QvlSourcePolyline>& sources)
{
    for (const AcDbObjectId& id : ids)
    {
        AcDbObject* opened = nullptr;
        if (acdbOpenAcDbObject(opened, id, AcDb::kForRead, false) != Acad::eOk)
            continue;
        Opened<AcDbObject> object(opened);
        if (object->isA() != AcDbPolyline::desc())
            continue;
        std::unique_ptr<AcRxObject> copy(object->clone());
        AcDbPolyline* polyline = AcDbPolyline::cast(copy.get());
        if (!polyline)
            continue;
        // `owned` takes the clone before `copy` lets go of it, so at every moment exactly one
        // pointer owns it.
        std::unique_ptr<AcDbPolyline> owned(polyline);
        copy.release();
        sources.push_back(QvlSourcePolyline{id, std::move(owned)});
    }
    return kStatusDone;
}

// Every object that opens is passed on, and any result other than kStatusDone drops it. Open
// polylines therefore arrive as items with empty polygons.
int LoadPolygonItems(const QvlIdList& ids, QvlPolygonItemList& items)
{
    for (const AcDbObjectId& id : ids)
    {
        AcDbObject* opened = nullptr;
        if (acdbOpenAcDbObject(opened, id, AcDb::kForRead, false) != Acad::eOk)
            continue;
        Opened<AcDbObject> object(opened);
        QvlPolygonItem item;
        item.m_id = id;
        if (PolylineToPolygon(object.get(), item.m_polygon) == kStatusDone)
            items.push_back(std::move(item));
    }
    return kStatusDone;
}

AcDbObjectId AppendToBlock(AcDbObjectId blockId, AcDbEntity* entity)
{
    AcDbObjectId result;
    if (!entity || !entity->isKindOf(AcDbEntity::desc()))
        return result;

    // An entity that some database already owns is never deleted here, even
    // when the append fails: it is not ours to dispose of.
    const bool wasNew = entity->isNewObject();
    bool added = false;
    try
    {
        AcAxDocLock lock(WorkingDatabase(), AcAxDocLock::kNormal);
        if (lock.lockStatus() == Acad::eOk)
        {
            AcDbBlockTableRecord* opened = nullptr;
            // The record is opened for read and upgraded only when needed. Its Opened holder
            // closes it after the append, whether the append succeeded or not.
            if (acdbOpenObject(opened, blockId, AcDb::kForRead, false) != Acad::eOk)
            {
                ShowErrorMessage(L"Error 402-36");
            }
            else
            {
                Opened<AcDbBlockTableRecord> record(opened);
                if (!record->isWriteEnabled() && record->upgradeOpen() != Acad::eOk)
                {
                    ShowErrorMessage(L"Error 401-02");
                }
                else
                {
                    AcDbObjectId newId;
                    const Acad::ErrorStatus es = record->appendAcDbEntity(newId, entity);
                    if (es != Acad::eOk)
                    {
                        OutputDebugStringA((boost::format("\nErrorStatus: %d ") % static_cast<int>(es)).str().c_str());
                        ShowErrorMessage(L"Error 400-0011");
                    }
                    else
                    {
                        added = true;
                        result = newId;
                        // Once the append succeeds the drawing owns the entity, so it is only
                        // closed here.
                        entity->close();
                    }
                }
            }
        }
    }
    catch (...)
    {
        ShowErrorMessage(L"Error 105");
    }

    // Only an entity that was new before the call is disposed of. If it is still new, no database
    // took it, so it is deleted.
    if (!added && wasNew)
    {
        if (entity->isNewObject())
        {
            delete entity;
        }
        else if (entity->isWriteEnabled())
        {
            // The host took the entity in before it threw: it belongs to the
            // drawing now and only has to be closed.
            entity->close();
        }
    }
    return result;
}

// Returns a null id when there is no database, a table or iterator cannot be had, or no name
// matches. Names are compared without regard to case, under the global locale.
AcDbObjectId FindBlockRecord(AcDbDatabase* db, const std::wstring& name)
{
    AcDbObjectId result;
    if (!db)
        return result;
    AcDbBlockTable* openedTable = nullptr;
    if (db->getBlockTable(openedTable, AcDb::kForRead) != Acad::eOk || !openedTable)
        return result;
    Opened<AcDbBlockTable> table(openedTable);

    AcDbBlockTableIterator* newIterator = nullptr;
    if (table->newIterator(newIterator, true, true) != Acad::eOk || !newIterator)
        return result;
    // `iterator` is declared after `table`, so it is destroyed before the table is closed.
    std::unique_ptr<AcDbBlockTableIterator> iterator(newIterator);

    // The arguments to step match those to newIterator: iterate forward and skip erased records.
    // Each record is closed at the end of its own iteration, before the next step.
    for (; !iterator->done(); iterator->step(true, true))
    {
        AcDbBlockTableRecord* openedRecord = nullptr;
        if (iterator->getRecord(openedRecord, AcDb::kForRead, false) != Acad::eOk || !openedRecord)
            continue;
        Opened<AcDbBlockTableRecord> record(openedRecord);
        const ACHAR* recordName = nullptr;
        if (record->getName(recordName) == Acad::eOk && recordName &&
            boost::algorithm::iequals(std::wstring(recordName), name, std::locale()))
        {
            result = record->objectId();
            break;
        }
    }
    return result;
}

// Opens the entity for read and upgrades it to write. An entity that is already erased is left as
// it is, and any failure is only shown.
void EraseEntity(AcDbObjectId id)
{
    AcAxDocLock lock(WorkingDatabase(), AcAxDocLock::kNormal);
    if (lock.lockStatus() != Acad::eOk)
        return;

    try
    {
        if (!id.isValid())
        {
            WriteInvalidIdLine(id);
            ShowErrorMessage(L"ID IS NOT VALID");
            return;
        }
        AcDbEntity* opened = nullptr;
        if (acdbOpenObject(opened, id, AcDb::kForRead, false) != Acad::eOk)
        {
            ShowErrorMessage(L"Error 402-26");
            return;
        }
        Opened<AcDbEntity> entity(opened);
        if (!entity->isWriteEnabled())
        {
            const Acad::ErrorStatus es = entity->upgradeOpen();
            if (es != Acad::eOk)
            {
                OutputDebugStringW((boost::wformat(L"\nUpgrade open error: %i") % static_cast<int>(es)).str().c_str());
                ShowErrorMessage(L"Error 401-01");
                return;
            }
        }
        if (!entity->isErased())
        {
            // The graphics are marked modified before the erase.
            entity->recordGraphicsModified(false);
            if (entity->erase(true) != Acad::eOk)
                ShowErrorMessage(L"Error 400-0014");
        }
    }
    catch (...)
    {
        ShowErrorMessage(L"SSDell Error!");
    }
}

// Puts a clone of `object` under `key` in the target's extension dictionary, creating the
// dictionary through createExtensionDictionary. Any failure returns silently, leaving the drawing
// unchanged.
void WriteExtensionEntry(AcDbObjectId targetId, const std::wstring& key, const AcDbObject* object)
{
    AcAxDocLock lock(WorkingDatabase(), AcAxDocLock::kNormal);
    if (lock.lockStatus() != Acad::eOk)
        return;
    if (!targetId.isValid())
    {
        WriteInvalidIdLine(targetId);
        return;
    }
    if (!object)
        return;

    // This block closes the target before its dictionary is opened for write.
    AcDbObjectId dictionaryId;
    {
        AcDbObject* opened = nullptr;
        if (acdbOpenAcDbObject(opened, targetId, AcDb::kForWrite, false) == Acad::eOk)
        {
            Opened<AcDbObject> target(opened);
            if (target->createExtensionDictionary() == Acad::eOk)
                dictionaryId = target->extensionDictionary();
        }
    }
    if (dictionaryId.isNull())
        return;

    AcDbDictionary* openedDictionary = nullptr;
    if (acdbOpenObject(openedDictionary, dictionaryId, AcDb::kForWrite, false) != Acad::eOk)
        return;
    Opened<AcDbDictionary> dictionary(openedDictionary);
    std::unique_ptr<AcDbObject> copy = CloneObject(*object);
    // If setAt fails, `copy` still owns the clone and deletes it on return.
    if (!copy)
        return;
    AcDbObjectId entryId;
    if (dictionary->setAt(key.c_str(), copy.get(), entryId) == Acad::eOk)
        copy.release()->close(); // the drawing owns it now
}

// `object` is null on every failure. On success it is a clone the caller must delete, and the
// source, its dictionary and the entry are all closed again before return.
void ReadExtensionEntry(AcDbObjectId sourceId, const std::wstring& key, AcDbObject*& object)
{
    object = nullptr;
    AcAxDocLock lock(WorkingDatabase(), AcAxDocLock::kNormal);
    if (lock.lockStatus() != Acad::eOk)
        return;
    if (!sourceId.isValid())
    {
        WriteInvalidIdLine(sourceId);
        return;
    }

    AcDbObjectId dictionaryId;
    {
        AcDbObject* opened = nullptr;
        if (acdbOpenAcDbObject(opened, sourceId, AcDb::kForRead, false) != Acad::eOk)
            return;
        Opened<AcDbObject> source(opened);
        // Only the id is kept, and it is null when the object has no extension dictionary. The
        // source is closed at the end of this block.
        dictionaryId = source->extensionDictionary();
    }
    if (dictionaryId.isNull())
        return;

    AcDbDictionary* openedDictionary = nullptr;
    if (acdbOpenObject(openedDictionary, dictionaryId, AcDb::kForRead, false) != Acad::eOk)
        return;
    Opened<AcDbDictionary> dictionary(openedDictionary);
    AcDbObject* openedEntry = nullptr;
    if (dictionary->getAt(key.c_str(), openedEntry, AcDb::kForRead) != Acad::eOk || !openedEntry)
        return;
    Opened<AcDbObject> entry(openedEntry);
    object = CloneObject(*entry).release();
}
