// Stand-in host: the drawing database.
//
// Objects that are in a database are owned by it and reached through
// acdbOpenAcDbObject / close. The host tracks open states: an object may be
// open for read several times or for write once; every open must be closed.
// Objects that are not in a database belong to whoever made them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "acge.h"
#include "acrx.h"
#include "adslisp.h"

namespace Acad
{
enum ErrorStatus : int
{
    eOk = 0,
    eNotImplementedYet = 1,
    eNotApplicable = 2,
    eInvalidInput = 3,
    eKeyNotFound = 50,
    eNullObjectId = 54,
    eNullObjectPointer = 55,
    eNotOpenForRead = 61,
    eNotOpenForWrite = 62,
    eWasErased = 80,
    eNotInDatabase = 81,
    ePermanentlyErased = 84, // the object is gone: its database was destroyed
    eUnknownHandle = 86,     // an entity name that names nothing
    eWrongDatabase = 87,     // an entity name of a database that is not the working one
    eWasOpenForWrite = 82,
    eWasOpenForRead = 83,
    eAlreadyInDb = 107,
    eInvalidIndex = 105,
    eNotThatKindOfClass = 118,
    eLockViolation = 120,
    eHadMultipleReaders = 166,
    eOutOfRange = 180,
    eInvalidOpenState = 256,
    eDuplicateKey = 261,
};
} // namespace Acad

namespace AcDb
{
enum OpenMode
{
    kForRead = 0,
    kForWrite = 1,
    kForNotify = 2,
};
enum LineWeight : int
{
    kLnWt000 = 0,
    kLnWt025 = 25,
    kLnWt050 = 50,
    kLnWtByLayer = -1,
    kLnWtByBlock = -2,
    kLnWtByLwDefault = -3,
};
} // namespace AcDb

class AcDbDatabase;
class AcDbObject;
struct AcDbStub; // the host's record of one object of a database

// Names an object of a database. Null when it names nothing.
class AcDbObjectId
{
public:
    AcDbObjectId() = default;
    explicit AcDbObjectId(AcDbStub* stub) : m_stub(stub) {}
    static const AcDbObjectId kNull;

    bool isNull() const { return m_stub == nullptr; }
    void setNull() { m_stub = nullptr; }
    // Names an object of a live database (erased or not). False once that
    // database is destroyed: ids stay safe to ask after their drawing.
    bool isValid() const;
    bool isErased() const; // that object is erased
    AcDbDatabase* database() const;
    int64_t handle() const; // the host's number of the object, 0 for null
    AcDbStub* stub() const { return m_stub; }
    // The value debugger texts print for the id.
    intptr_t asOldId() const { return reinterpret_cast<intptr_t>(m_stub); }

    bool operator==(const AcDbObjectId& o) const { return m_stub == o.m_stub; }
    bool operator!=(const AcDbObjectId& o) const { return m_stub != o.m_stub; }
    bool operator<(const AcDbObjectId& o) const; // by handle: creation order, null first

private:
    AcDbStub* m_stub = nullptr;
};

class AcDbObject : public AcRxObject
{
    QVL_DECLARE_MEMBERS(AcDbObject)
public:
    AcDbObject();
    ~AcDbObject() override;

    AcDbObjectId objectId() const;
    AcDbObjectId ownerId() const;
    AcDbDatabase* database() const;
    bool isErased() const;
    // An object that is not in a database is both read and write enabled.
    bool isReadEnabled() const;
    bool isWriteEnabled() const;
    bool isNewObject() const; // not in a database

    // From the only read open to write: eHadMultipleReaders with other
    // readers, eWasOpenForWrite when open for write (or not in a database),
    // eNotOpenForRead when not open.
    Acad::ErrorStatus upgradeOpen();
    Acad::ErrorStatus downgradeOpen(); // write to one read; eNotOpenForWrite
    // Ends the write open, or one read open. Closing an object that is not
    // open, or one that is not in a database, is a host error
    // (eInvalidOpenState / eNotInDatabase); nothing is deleted.
    Acad::ErrorStatus close();
    // Needs the object open for write (eNotOpenForWrite) and in a database;
    // eWasErased when erasing an erased object; erase(false) un-erases.
    Acad::ErrorStatus erase(bool erasing = true);

    // A deep copy that belongs to no database (properties, geometry, no
    // extension dictionary). The caller owns it.
    virtual AcRxObject* clone() const;

    // eOk only when it made one (closed, owned by this object); eAlreadyInDb
    // when there is one, eNotOpenForWrite / eNotInDatabase otherwise.
    Acad::ErrorStatus createExtensionDictionary();
    AcDbObjectId extensionDictionary() const;

    // Host bookkeeping; not part of the platform's face. Deleting an object
    // of a database directly is a host error; the database then forgets it.
    AcDbStub* qvlStub() const { return m_stub; }
    void qvlSetStub(AcDbStub* stub) { m_stub = stub; } // host internal: do not call

protected:
    // A copy starts out of any database, without an extension dictionary;
    // assignment copies the data of derived classes and keeps the identity.
    AcDbObject(const AcDbObject&);
    AcDbObject& operator=(const AcDbObject&);

    // Copies the data of this object into a new object of the same class.
    virtual AcDbObject* qvlNewCopy() const = 0;
    // eOk when the object may be changed (not in a database, or open for
    // write); otherwise eNotOpenForWrite and a host error is recorded.
    Acad::ErrorStatus assertWriteEnabled() const;

private:
    AcDbStub* m_stub = nullptr;
    AcDbObjectId m_extDict;
    friend class AcDbDatabase;
};

class AcDbEntity : public AcDbObject
{
    QVL_DECLARE_MEMBERS(AcDbEntity)
public:
    const ACHAR* layer() const { return m_layer.c_str(); }
    Acad::ErrorStatus setLayer(const ACHAR* name);
    int colorIndex() const { return m_colorIndex; }
    Acad::ErrorStatus setColorIndex(int index);
    const ACHAR* linetype() const { return m_linetype.c_str(); }
    Acad::ErrorStatus setLinetype(const ACHAR* name);
    AcDb::LineWeight lineWeight() const { return m_lineWeight; }
    Acad::ErrorStatus setLineWeight(AcDb::LineWeight weight);
    double linetypeScale() const { return m_linetypeScale; }
    Acad::ErrorStatus setLinetypeScale(double scale);

    // Copies layer, colour, linetype, linetype scale and lineweight.
    Acad::ErrorStatus setPropertiesFrom(const AcDbEntity* source, bool doSubents = true);
    void recordGraphicsModified(bool setModified = true);

protected:
    void qvlCopyEntityData(AcDbEntity& to) const;

private:
    std::wstring m_layer = L"0";
    int m_colorIndex = 256; // by layer
    std::wstring m_linetype = L"ByLayer";
    AcDb::LineWeight m_lineWeight = AcDb::kLnWtByLayer;
    double m_linetypeScale = 1.0;
};

class AcDbLine : public AcDbEntity
{
    QVL_DECLARE_MEMBERS(AcDbLine)
public:
    AcDbLine() = default;
    AcDbLine(const AcGePoint3d& start, const AcGePoint3d& end) : m_start(start), m_end(end) {}
    AcGePoint3d startPoint() const { return m_start; }
    AcGePoint3d endPoint() const { return m_end; }

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    AcGePoint3d m_start, m_end;
};

class AcDbCircle : public AcDbEntity
{
    QVL_DECLARE_MEMBERS(AcDbCircle)
public:
    AcDbCircle() = default;
    AcDbCircle(const AcGePoint3d& center, double radius) : m_center(center), m_radius(radius) {}
    AcGePoint3d center() const { return m_center; }
    double radius() const { return m_radius; }

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    AcGePoint3d m_center;
    double m_radius = 0.0;
};

// The lightweight polyline: 2D vertices with bulges and widths.
class AcDbPolyline : public AcDbEntity
{
    QVL_DECLARE_MEMBERS(AcDbPolyline)
public:
    explicit AcDbPolyline(unsigned int num_verts = 0); // reserves, adds nothing

    unsigned int numVerts() const;
    bool isClosed() const { return m_closed; }
    void setClosed(bool closed);

    // index may be numVerts() (append); a negative width stands for the
    // default width 0.
    Acad::ErrorStatus addVertexAt(unsigned int index, const AcGePoint2d& pt, double bulge = 0.0,
                                  double startWidth = -1.0, double endWidth = -1.0, int vertexIdentifier = 0);
    Acad::ErrorStatus removeVertexAt(unsigned int index);
    Acad::ErrorStatus getPointAt(unsigned int index, AcGePoint2d& pt) const;
    Acad::ErrorStatus getPointAt(unsigned int index, AcGePoint3d& pt) const;
    Acad::ErrorStatus setPointAt(unsigned int index, const AcGePoint2d& pt);
    Acad::ErrorStatus getBulgeAt(unsigned int index, double& bulge) const;
    Acad::ErrorStatus setBulgeAt(unsigned int index, double bulge);
    Acad::ErrorStatus getWidthsAt(unsigned int index, double& startWidth, double& endWidth) const;
    Acad::ErrorStatus setWidthsAt(unsigned int index, double startWidth, double endWidth);
    Acad::ErrorStatus getVertexIdentifierAt(unsigned int index, int& vertexIdentifier) const;
    // eOk and the width when every segment has the same start and end width;
    // otherwise eInvalidInput and width left untouched. The last vertex of an
    // open polyline starts no segment; with no segment at all: eOk and 0.
    Acad::ErrorStatus getConstantWidth(double& width) const;
    // Every vertex gets this start and end width; eInvalidInput for a
    // negative or non-finite width. setWidthsAt checks the same way.
    Acad::ErrorStatus setConstantWidth(double width);

protected:
    AcDbObject* qvlNewCopy() const override;
    void qvlCopyPolylineData(AcDbPolyline& to) const;

private:
    struct Vertex
    {
        AcGePoint2d pt;
        double bulge;
        double startWidth;
        double endWidth;
        int id;
    };
    std::vector<Vertex> m_verts;
    bool m_closed = false;
};

// A class derived from the lightweight polyline, standing for the
// polyline-derived custom objects of real drawings.
class AcDbQvlDerivedPolyline : public AcDbPolyline
{
    QVL_DECLARE_MEMBERS(AcDbQvlDerivedPolyline)
protected:
    AcDbObject* qvlNewCopy() const override;
};

// Data object for extension dictionaries: an ordered list of strings.
class AcDbXrecord : public AcDbObject
{
    QVL_DECLARE_MEMBERS(AcDbXrecord)
public:
    const std::vector<std::wstring>& data() const { return m_data; }
    Acad::ErrorStatus setData(const std::vector<std::wstring>& data);

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    std::vector<std::wstring> m_data;
};

class AcDbDictionary : public AcDbObject
{
    QVL_DECLARE_MEMBERS(AcDbDictionary)
public:
    ~AcDbDictionary() override;
    // Opens the entry under key (any letter case) in the given mode.
    Acad::ErrorStatus getAt(const ACHAR* key, AcDbObject*& obj, AcDb::OpenMode mode) const;
    Acad::ErrorStatus getAt(const ACHAR* key, AcDbObjectId& id) const;
    // Adds obj to the dictionary's database, replacing an entry of the same
    // key (the replaced object is erased). The dictionary must be open for
    // write and in a database; obj must not be in a database. On success obj
    // is open for write (close it); on failure it is still the caller's.
    Acad::ErrorStatus setAt(const ACHAR* key, AcDbObject* obj, AcDbObjectId& newId);
    unsigned int numEntries() const;
    std::vector<std::pair<std::wstring, AcDbObjectId>> qvlEntries() const;

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    std::vector<std::pair<std::wstring, AcDbObjectId>> m_entries;
};

class AcDbBlockTableRecord;

class AcDbBlockTableRecord : public AcDbObject
{
    QVL_DECLARE_MEMBERS(AcDbBlockTableRecord)
public:
    Acad::ErrorStatus getName(const ACHAR*& name) const;
    Acad::ErrorStatus setName(const ACHAR* name);
    // Adds a new entity (not in a database) to this record, which must be
    // open for write. On success the entity is open for write: close it. On
    // failure id is left alone and the entity is still the caller's.
    Acad::ErrorStatus appendAcDbEntity(AcDbObjectId& id, AcDbEntity* entity);
    const std::vector<AcDbObjectId>& qvlEntities() const { return m_entities; }

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    friend class AcDbDatabase;
    std::wstring m_name;
    std::vector<AcDbObjectId> m_entities; // in order of appending, erased ones too
};

class AcDbBlockTableIterator
{
public:
    void start(bool atBeginning = true, bool skipDeleted = true);
    bool done() const;
    void step(bool forward = true, bool skipDeleted = true);
    Acad::ErrorStatus getRecord(AcDbBlockTableRecord*& record, AcDb::OpenMode mode, bool openErased = false) const;
    Acad::ErrorStatus getRecordId(AcDbObjectId& id) const;

private:
    friend class AcDbBlockTable;
    std::vector<AcDbObjectId> m_ids; // the records when the iterator was made
    long m_pos = 0;                  // done when outside [0, size)
    void skip(bool forward, bool skipDeleted);
};

class AcDbBlockTable : public AcDbObject
{
    QVL_DECLARE_MEMBERS(AcDbBlockTable)
public:
    // The caller deletes the iterator. It walks the records as they were
    // when it was made, skipping those erased by the time it gets there
    // when skipDeleted is true; backwards when atBeginning is false.
    Acad::ErrorStatus newIterator(AcDbBlockTableIterator*& it, bool atBeginning = true,
                                  bool skipDeleted = true) const;
    // Needs the table open for write; a record named like another one that
    // is not erased (any letter case) gives eDuplicateKey. On success the
    // record is open for write: close it.
    Acad::ErrorStatus add(AcDbObjectId& id, AcDbBlockTableRecord* record);
    const std::vector<AcDbObjectId>& qvlRecords() const { return m_records; }

protected:
    AcDbObject* qvlNewCopy() const override;

private:
    friend class AcDbDatabase;
    std::vector<AcDbObjectId> m_records;
};

// A drawing: owns its objects. A new database has a block table with the
// records "*Model_Space" and "*Paper_Space".
class AcDbDatabase
{
public:
    explicit AcDbDatabase(bool buildDefaultDrawing = true);
    ~AcDbDatabase();
    AcDbDatabase(const AcDbDatabase&) = delete;
    AcDbDatabase& operator=(const AcDbDatabase&) = delete;

    Acad::ErrorStatus getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode);
    AcDbObjectId blockTableId() const;

    // Host side, for tests and the runner.
    AcDbObjectId qvlModelSpaceId() const;
    // Adds an object that belongs to no database, in the closed state.
    AcDbObjectId qvlAddObject(AcDbObject* obj, AcDbObjectId owner = AcDbObjectId());
    AcDbObjectId qvlIdFromHandle(int64_t handle) const;
    std::vector<AcDbObjectId> qvlAllIds() const; // in creation order, erased ones too
    AcDbObject* qvlPeek(AcDbObjectId id) const;  // the object without opening it
    int qvlOpenCount() const;                    // objects open now
    int64_t qvlSerial() const;                   // the database's number in entity names

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    friend class AcDbObject;
    friend class AcDbObjectId;
    friend Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*&, AcDbObjectId, AcDb::OpenMode, bool);
};

class AcDbHostApplicationServices
{
public:
    AcDbDatabase* workingDatabase() const;
    void setWorkingDatabase(AcDbDatabase* db);

private:
    AcDbDatabase* m_db = nullptr;
};
AcDbHostApplicationServices* acdbHostApplicationServices();

// Opens an object of a database; obj is null unless eOk. Refusals:
// eNullObjectId; ePermanentlyErased (its database is gone); eWasErased
// (erased, openErased false); eWasOpenForWrite (open for write already);
// eWasOpenForRead (write asked while readers hold it). kForNotify opens as
// a read.
Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, AcDbObjectId id, AcDb::OpenMode mode,
                                     bool openErased = false);

// Opens and checks the class; eNotThatKindOfClass when it does not match.
template <class T>
Acad::ErrorStatus acdbOpenObject(T*& obj, AcDbObjectId id, AcDb::OpenMode mode, bool openErased = false)
{
    obj = nullptr;
    AcDbObject* p = nullptr;
    Acad::ErrorStatus es = acdbOpenAcDbObject(p, id, mode, openErased);
    if (es != Acad::eOk)
        return es;
    T* t = T::cast(p);
    if (!t)
    {
        p->close();
        return Acad::eNotThatKindOfClass;
    }
    obj = t;
    return Acad::eOk;
}

// Document lock on a database: eOk when granted (and counted until
// destroyed), eNotInDatabase for no database, eLockViolation when refused.
class AcAxDocLock
{
public:
    enum DocLockType
    {
        kNormal = 0,
        kCurDocSwitchOnly = 1,
    };
    explicit AcAxDocLock(AcDbObjectId objectId, DocLockType lockType = kNormal);
    explicit AcAxDocLock(AcDbDatabase* db, DocLockType lockType = kNormal);
    ~AcAxDocLock();
    AcAxDocLock(const AcAxDocLock&) = delete;
    AcAxDocLock& operator=(const AcAxDocLock&) = delete;
    Acad::ErrorStatus lockStatus() const { return m_status; }

private:
    Acad::ErrorStatus m_status;
    bool m_held = false;
};
