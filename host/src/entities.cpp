// Entities, the lightweight polyline, xrecords, dictionaries and the block
// table.
#include <cmath>
#include <cwctype>
#include <stdexcept>

#include "HostState.h"
#include "acdb.h"

using qvlhost::Fault;
using qvlhost::detail::FaultFires;

QVL_DEFINE_MEMBERS(AcDbEntity, AcDbObject)
QVL_DEFINE_MEMBERS(AcDbLine, AcDbEntity)
QVL_DEFINE_MEMBERS(AcDbCircle, AcDbEntity)
QVL_DEFINE_MEMBERS(AcDbPolyline, AcDbEntity)
QVL_DEFINE_MEMBERS(AcDbQvlDerivedPolyline, AcDbPolyline)
QVL_DEFINE_MEMBERS(AcDbXrecord, AcDbObject)
QVL_DEFINE_MEMBERS(AcDbDictionary, AcDbObject)
QVL_DEFINE_MEMBERS(AcDbBlockTableRecord, AcDbObject)
QVL_DEFINE_MEMBERS(AcDbBlockTable, AcDbObject)

namespace
{
// Keys and block names compare without regard to letter case.
bool SameName(const std::wstring& a, const ACHAR* b)
{
    // b must not be null. Both strings must have the same length and match letter by letter after
    // towupper. Example: "Model" and "MODEL" match, but "Mod" and "Model" do not.
    std::size_t i = 0;
    for (; i < a.size(); ++i)
    {
        if (b[i] == 0 || std::towupper(a[i]) != std::towupper(b[i]))
            return false;
    }
    return b[i] == 0;
}
} // namespace

// ---------------------------------------------------------------------------
// AcDbEntity

Acad::ErrorStatus AcDbEntity::setLayer(const ACHAR* name)
{
    // The input is checked before write access, so a bad name gives eInvalidInput even on an
    // object opened for read.
    if (!name || !*name)
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_layer = name;
    return es;
}

Acad::ErrorStatus AcDbEntity::setColorIndex(int index)
{
    // Both ends count. Example: 0 and 256 are taken, and 257 gives eOutOfRange.
    if (index < 0 || index > 256)
        return Acad::eOutOfRange;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_colorIndex = index;
    return es;
}

Acad::ErrorStatus AcDbEntity::setLinetype(const ACHAR* name)
{
    if (!name || !*name)
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_linetype = name;
    return es;
}

Acad::ErrorStatus AcDbEntity::setLineWeight(AcDb::LineWeight weight)
{
    // The weight is stored as given, with no check on its range.
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_lineWeight = weight;
    return es;
}

Acad::ErrorStatus AcDbEntity::setLinetypeScale(double scale)
{
    // !(scale > 0.0) rejects NaN, zero and negative values, and isfinite rejects infinity.
    if (!(scale > 0.0) || !std::isfinite(scale))
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_linetypeScale = scale;
    return es;
}

Acad::ErrorStatus AcDbEntity::setPropertiesFrom(const AcDbEntity* source, bool doSubents)
{
    if (!source)
        return Acad::eNullObjectPointer;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es != Acad::eOk)
        return es;
    // The fault is checked after the write check and is keyed by the source's handle.
    if (FaultFires(Fault::kThrowOnSetProperties, source->objectId().handle()))
        throw std::runtime_error("setPropertiesFrom: injected fault");
    // Copying from itself changes nothing, so it is skipped.
    if (source != this)
        source->qvlCopyEntityData(*this);
    return Acad::eOk;
}

// Only the write check is done, and its result is dropped.
void AcDbEntity::recordGraphicsModified(bool setModified) { assertWriteEnabled(); }

// Copies the five display properties only. The id, database and shape stay as they are.
void AcDbEntity::qvlCopyEntityData(AcDbEntity& to) const
{
    to.m_layer = m_layer;
    to.m_colorIndex = m_colorIndex;
    to.m_linetype = m_linetype;
    to.m_lineWeight = m_lineWeight;
    to.m_linetypeScale = m_linetypeScale;
}

AcDbObject* AcDbLine::qvlNewCopy() const { return new AcDbLine(*this); }
AcDbObject* AcDbCircle::qvlNewCopy() const { return new AcDbCircle(*this); }

// ---------------------------------------------------------------------------
// AcDbPolyline

AcDbPolyline::AcDbPolyline(unsigned int num_verts) { m_verts.reserve(num_verts); }

unsigned int AcDbPolyline::numVerts() const { return static_cast<unsigned int>(m_verts.size()); }

void AcDbPolyline::setClosed(bool closed)
{
    // An object not open for write ignores the call, with no status returned.
    if (assertWriteEnabled() == Acad::eOk)
        m_closed = closed;
}

Acad::ErrorStatus AcDbPolyline::addVertexAt(unsigned int index, const AcGePoint2d& pt, double bulge,
                                            double startWidth, double endWidth, int vertexIdentifier)
{
    // index == size appends. The range is checked before write access, so a bad index gives
    // eInvalidIndex.
    if (index > m_verts.size())
        return Acad::eInvalidIndex;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es != Acad::eOk)
        return es;
    // A negative (or NaN) width asks for the default width, 0.
    Vertex v{pt, bulge, startWidth >= 0.0 ? startWidth : 0.0, endWidth >= 0.0 ? endWidth : 0.0,
             vertexIdentifier};
    // The vertices after index move up by one.
    m_verts.insert(m_verts.begin() + index, v);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::removeVertexAt(unsigned int index)
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_verts.erase(m_verts.begin() + index);
    return es;
}

Acad::ErrorStatus AcDbPolyline::getPointAt(unsigned int index, AcGePoint2d& pt) const
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    pt = m_verts[index].pt;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getPointAt(unsigned int index, AcGePoint3d& pt) const
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    // The plane is taken as z = 0.
    pt = AcGePoint3d(m_verts[index].pt.x, m_verts[index].pt.y, 0.0);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::setPointAt(unsigned int index, const AcGePoint2d& pt)
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_verts[index].pt = pt;
    return es;
}

Acad::ErrorStatus AcDbPolyline::getBulgeAt(unsigned int index, double& bulge) const
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    bulge = m_verts[index].bulge;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::setBulgeAt(unsigned int index, double bulge)
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_verts[index].bulge = bulge;
    return es;
}

Acad::ErrorStatus AcDbPolyline::getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    startWidth = m_verts[index].startWidth;
    endWidth = m_verts[index].endWidth;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::setWidthsAt(unsigned int index, double startWidth, double endWidth)
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    // Unlike addVertexAt, a negative width here is refused rather than set to 0. NaN and infinity
    // are refused too.
    if (!(startWidth >= 0.0) || !(endWidth >= 0.0) || !std::isfinite(startWidth) || !std::isfinite(endWidth))
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
    {
        m_verts[index].startWidth = startWidth;
        m_verts[index].endWidth = endWidth;
    }
    return es;
}

Acad::ErrorStatus AcDbPolyline::getVertexIdentifierAt(unsigned int index, int& vertexIdentifier) const
{
    if (index >= m_verts.size())
        return Acad::eInvalidIndex;
    vertexIdentifier = m_verts[index].id;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::getConstantWidth(double& width) const
{
    // The segments: one from each vertex, except the last of an open polyline.
    std::size_t segments = m_verts.size();
    // Example: an open polyline with 3 vertices has 2 segments, so only vertices 0 and 1 are
    // checked and the last one's widths are ignored. Zero vertices, or one open vertex, report
    // width 0.
    if (!m_closed && segments > 0)
        --segments;
    if (segments == 0)
    {
        width = 0.0;
        return Acad::eOk;
    }
    const double w = m_verts[0].startWidth;
    for (std::size_t i = 0; i < segments; ++i)
        if (m_verts[i].startWidth != w || m_verts[i].endWidth != w)
            return Acad::eInvalidInput;
    width = w;
    return Acad::eOk;
}

Acad::ErrorStatus AcDbPolyline::setConstantWidth(double width)
{
    if (!(width >= 0.0) || !std::isfinite(width))
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es != Acad::eOk)
        return es;
    // Every vertex is set, including the last one of an open polyline, which getConstantWidth does
    // not check.
    for (Vertex& v : m_verts)
        v.startWidth = v.endWidth = width;
    return Acad::eOk;
}

AcDbObject* AcDbPolyline::qvlNewCopy() const { return new AcDbPolyline(*this); }

// Copies the entity properties, the vertices and the closed flag into to.
void AcDbPolyline::qvlCopyPolylineData(AcDbPolyline& to) const
{
    qvlCopyEntityData(to);
    to.m_verts = m_verts;
    to.m_closed = m_closed;
}

AcDbObject* AcDbQvlDerivedPolyline::qvlNewCopy() const { return new AcDbQvlDerivedPolyline(*this); }

// ---------------------------------------------------------------------------
// AcDbXrecord

Acad::ErrorStatus AcDbXrecord::setData(const std::vector<std::wstring>& data)
{
    // The whole list is replaced, not appended to.
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_data = data;
    return es;
}

AcDbObject* AcDbXrecord::qvlNewCopy() const { return new AcDbXrecord(*this); }

// ---------------------------------------------------------------------------
// AcDbDictionary

// The entries belong to the database, not to the dictionary.
AcDbDictionary::~AcDbDictionary() = default;

// obj is null on any failure. The key lookup is done first, then the open in the requested mode.
Acad::ErrorStatus AcDbDictionary::getAt(const ACHAR* key, AcDbObject*& obj, AcDb::OpenMode mode) const
{
    obj = nullptr;
    AcDbObjectId id;
    Acad::ErrorStatus es = getAt(key, id);
    if (es != Acad::eOk)
        return es;
    return acdbOpenAcDbObject(obj, id, mode);
}

// A linear scan that ignores letter case. id is left untouched when the key is not found.
Acad::ErrorStatus AcDbDictionary::getAt(const ACHAR* key, AcDbObjectId& id) const
{
    if (!key)
        return Acad::eInvalidInput;
    for (const auto& entry : m_entries)
    {
        if (SameName(entry.first, key))
        {
            id = entry.second;
            return Acad::eOk;
        }
    }
    return Acad::eKeyNotFound;
}

Acad::ErrorStatus AcDbDictionary::setAt(const ACHAR* key, AcDbObject* obj, AcDbObjectId& newId)
{
    if (!key || !*key)
        return Acad::eInvalidInput;
    if (!obj)
        return Acad::eNullObjectPointer;
    AcDbDatabase* db = database();
    if (!db)
        return Acad::eNotInDatabase;
    // The checks run in this order, so a null key is reported before a null object, and both
    // before the database checks.
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // An object that already has a stub belongs to some database.
    if (obj->qvlStub())
        return Acad::eAlreadyInDb;
    if (obj == this)
        return Acad::eInvalidInput;
    // The fault is keyed by this dictionary's handle and fires before obj is added, so obj is
    // still the caller's.
    if (FaultFires(Fault::kFailSetAt, objectId().handle()))
        return Acad::eInvalidInput;

    AcDbObjectId id = db->qvlAddObject(obj, objectId());
    // The new stub is marked as held open for write, so the caller must close obj, as
    // SetExtensionEntry does.
    id.stub()->writer = true;
    for (auto& entry : m_entries)
    {
        if (SameName(entry.first, key))
        {
            // The replaced object is erased, as the dictionary no longer
            // reaches it.
            if (AcDbStub* old = entry.second.stub())
                old->erased = true;
            // The replaced entry keeps its place in the order and takes the new key's spelling.
            entry = {key, id};
            newId = id;
            return Acad::eOk;
        }
    }
    // New keys go at the end, so the entries stay in insertion order.
    m_entries.emplace_back(key, id);
    newId = id;
    return Acad::eOk;
}

unsigned int AcDbDictionary::numEntries() const { return static_cast<unsigned int>(m_entries.size()); }

// The entries are returned by value as a snapshot.
std::vector<std::pair<std::wstring, AcDbObjectId>> AcDbDictionary::qvlEntries() const { return m_entries; }

// A copy in no database cannot hold the entries, which are objects of the
// original's database: it starts empty.
AcDbObject* AcDbDictionary::qvlNewCopy() const { return new AcDbDictionary(); }

// ---------------------------------------------------------------------------
// Block table and its records

Acad::ErrorStatus AcDbBlockTableRecord::getName(const ACHAR*& name) const
{
    // The pointer stays valid until the name changes or the record is destroyed.
    name = m_name.c_str();
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTableRecord::setName(const ACHAR* name)
{
    if (!name || !*name)
        return Acad::eInvalidInput;
    Acad::ErrorStatus es = assertWriteEnabled();
    if (es == Acad::eOk)
        m_name = name;
    return es;
}

Acad::ErrorStatus AcDbBlockTableRecord::appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity)
{
    if (!entity)
        return Acad::eNullObjectPointer;
    AcDbDatabase* db = database();
    if (!db)
        return Acad::eNotInDatabase;
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    // An entity that already has a stub is refused before any fault is checked.
    if (entity->qvlStub())
        return Acad::eAlreadyInDb;
    const int64_t handle = objectId().handle();
    // The throwing fault is checked before the failing one. Both come before the entity is added,
    // so on either the entity is still the caller's.
    if (FaultFires(Fault::kThrowOnAppend, handle))
        throw std::runtime_error("appendAcDbEntity: injected fault");
    if (FaultFires(Fault::kFailAppend, handle))
        return Acad::eOutOfRange;
    AcDbObjectId newId = db->qvlAddObject(entity, objectId());
    // The entity's stub is marked as held open for write, so the caller must close it, as
    // AddEntity does.
    newId.stub()->writer = true;
    id = newId;
    return Acad::eOk;
}

// A copy in no database keeps the name; the entities stay with the original.
AcDbObject* AcDbBlockTableRecord::qvlNewCopy() const
{
    auto* copy = new AcDbBlockTableRecord();
    copy->m_name = m_name;
    return copy;
}

void AcDbBlockTableIterator::start(bool atBeginning, bool skipDeleted)
{
    // Starting from the end puts the position on the last index. For an empty table that is -1,
    // which done reports at once.
    m_pos = atBeginning ? 0 : static_cast<long>(m_ids.size()) - 1;
    skip(atBeginning, skipDeleted);
}

bool AcDbBlockTableIterator::done() const { return m_pos < 0 || m_pos >= static_cast<long>(m_ids.size()); }

// At either end the position does not move, so done stays true.
void AcDbBlockTableIterator::step(bool forward, bool skipDeleted)
{
    if (done())
        return;
    m_pos += forward ? 1 : -1;
    skip(forward, skipDeleted);
}

void AcDbBlockTableIterator::skip(bool forward, bool skipDeleted)
{
    if (!skipDeleted)
        return;
    // Moves on in the same direction past erased records until it finds a live one or runs off an
    // end.
    while (!done() && m_ids[static_cast<std::size_t>(m_pos)].isErased())
        m_pos += forward ? 1 : -1;
}

Acad::ErrorStatus AcDbBlockTableIterator::getRecord(AcDbBlockTableRecord*& record, AcDb::OpenMode mode,
                                                    bool openErased) const
{
    // record is null whenever the position is past either end or the open fails.
    record = nullptr;
    if (done())
        return Acad::eOutOfRange;
    return acdbOpenObject(record, m_ids[static_cast<std::size_t>(m_pos)], mode, openErased);
}

Acad::ErrorStatus AcDbBlockTableIterator::getRecordId(AcDbObjectId& id) const
{
    if (done())
        return Acad::eOutOfRange;
    id = m_ids[static_cast<std::size_t>(m_pos)];
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTable::newIterator(AcDbBlockTableIterator*& it, bool atBeginning, bool skipDeleted) const
{
    // The caller owns the new iterator and must delete it. It walks a copy of the record ids, so
    // records added later are not seen.
    it = new AcDbBlockTableIterator();
    it->m_ids = m_records;
    it->start(atBeginning, skipDeleted);
    return Acad::eOk;
}

Acad::ErrorStatus AcDbBlockTable::add(AcDbObjectId& id, AcDbBlockTableRecord* record)
{
    if (!record)
        return Acad::eNullObjectPointer;
    AcDbDatabase* db = database();
    if (!db)
        return Acad::eNotInDatabase;
    if (!isWriteEnabled())
        return Acad::eNotOpenForWrite;
    if (record->qvlStub())
        return Acad::eAlreadyInDb;
    const ACHAR* name = nullptr;
    record->getName(name);
    // getName always sets name, so an empty name is refused here.
    if (!*name)
        return Acad::eInvalidInput;
    for (const AcDbObjectId& other : m_records)
    {
        auto* existing = AcDbBlockTableRecord::cast(db->qvlPeek(other));
        const ACHAR* otherName = nullptr;
        // Names compare without letter case and only against records that are not erased, so an
        // erased record's name may be used again.
        if (existing && !other.isErased() && existing->getName(otherName) == Acad::eOk &&
            SameName(otherName, name))
            return Acad::eDuplicateKey;
    }
    AcDbObjectId newId = db->qvlAddObject(record, objectId());
    // The record's stub is marked as held open for write, so the caller must close the record.
    newId.stub()->writer = true;
    id = newId;
    return Acad::eOk;
}

// A copy in no database starts empty: the records stay with the original.
AcDbObject* AcDbBlockTable::qvlNewCopy() const { return new AcDbBlockTable(); }
