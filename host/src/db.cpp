// The drawing database: ids, objects and their open states, databases,
// the working database and document locks.
#include <stdexcept>
#include <string>

#include "HostState.h"
#include "acdb.h"

using qvlhost::Fault;
using qvlhost::detail::FaultFires;
using qvlhost::detail::HostError;
using qvlhost::detail::State;

namespace
{
// A function-local static, so every caller in the process shares one services object; its working
// database is set by EnsureSession and cleared by the database destructor.
AcDbHostApplicationServices& Services()
{
    static AcDbHostApplicationServices s_services;
    return s_services;
}

// Handle as text for host error messages; a null stub prints as 0, the same value handle() gives a
// null id.
std::wstring HandleText(const AcDbStub* stub) { return std::to_wstring(stub ? stub->handle : 0); }
} // namespace

namespace qvlhost
{
namespace detail
{
// The first call creates the session's drawing and makes it the working database; later calls
// return at once. The flag is set before the drawing is built, so a call made while building it
// returns instead of building a second drawing.
void EnsureSession()
{
    HostState& st = State();
    if (st.sessionStarted)
        return;
    st.sessionStarted = true;
    st.drawing.reset(new AcDbDatabase());
    Services().setWorkingDatabase(st.drawing.get());
}
} // namespace detail
} // namespace qvlhost

// ---------------------------------------------------------------------------
// AcDbObjectId

const AcDbObjectId AcDbObjectId::kNull;

// The stub outlives both its object and its database, so a stale id answers false here rather than
// dangling.
bool AcDbObjectId::isValid() const { return m_stub && m_stub->db && m_stub->object; }
bool AcDbObjectId::isErased() const { return m_stub && m_stub->erased; }
AcDbDatabase* AcDbObjectId::database() const { return m_stub ? m_stub->db : nullptr; }
int64_t AcDbObjectId::handle() const { return m_stub ? m_stub->handle : 0; }
// Handles are unique in the process and grow with creation, so this order
// is the order in which the objects were made.
bool AcDbObjectId::operator<(const AcDbObjectId& o) const { return handle() < o.handle(); }

// ---------------------------------------------------------------------------
// AcDbObject

QVL_DEFINE_MEMBERS(AcDbObject, AcRxObject)

AcDbObject::AcDbObject() = default;

AcDbObject::AcDbObject(const AcDbObject&) : AcRxObject() {}

AcDbObject& AcDbObject::operator=(const AcDbObject&) { return *this; }

AcDbObject::~AcDbObject()
{
    // The database clears m_stub before it deletes its objects; anyone else
    // deleting an object of a database is at fault. The stub forgets the
    // object so that the database does not delete it a second time.
    if (m_stub && m_stub->object == this)
    {
        HostError(L"object " + HandleText(m_stub) + L" of a database was deleted directly");
        // The stub is left as if the object were gone for good: opening the id now gives
        // ePermanentlyErased and isValid() is false.
        m_stub->object = nullptr;
        m_stub->readers = 0;
        m_stub->writer = false;
    }
}

AcDbObjectId AcDbObject::objectId() const { return m_stub ? AcDbObjectId(m_stub) : AcDbObjectId(); }
AcDbObjectId AcDbObject::ownerId() const { return m_stub ? m_stub->owner : AcDbObjectId(); }
AcDbDatabase* AcDbObject::database() const { return m_stub ? m_stub->db : nullptr; }
bool AcDbObject::isErased() const { return m_stub && m_stub->erased; }
// An object with no stub is not in a database and counts as open for read and write, so a module
// can fill a new object before it is added.
bool AcDbObject::isReadEnabled() const { return !m_stub || m_stub->writer || m_stub->readers > 0; }
bool AcDbObject::isWriteEnabled() const { return !m_stub || m_stub->writer; }
bool AcDbObject::isNewObject() const { return !m_stub; }

// Turns the caller's single read open into a write open. Example: two reads leave readers at 2, so
// this returns eHadMultipleReaders and both opens stay as they were. An injected kFailUpgradeOpen
// reports the same status.
Acad::ErrorStatus AcDbObject::upgradeOpen()
{
    if (!m_stub)
        return Acad::eWasOpenForWrite; // a new object may always be changed
    if (m_stub->writer)
        return Acad::eWasOpenForWrite;
    if (m_stub->readers == 0)
        return Acad::eNotOpenForRead;
    if (m_stub->readers > 1)
        return Acad::eHadMultipleReaders;
    if (FaultFires(Fault::kFailUpgradeOpen, m_stub->handle))
        return Acad::eHadMultipleReaders;
    m_stub->readers = 0;
    m_stub->writer = true;
    return Acad::eOk;
}

// Write becomes exactly one read, so one later close() leaves the object not open.
Acad::ErrorStatus AcDbObject::downgradeOpen()
{
    if (!m_stub || !m_stub->writer)
        return Acad::eNotOpenForWrite;
    m_stub->writer = false;
    m_stub->readers = 1;
    return Acad::eOk;
}

// Undoes one open: the writer if there is one, otherwise one reader. A close with nothing open is
// recorded as a host error rather than ignored.
Acad::ErrorStatus AcDbObject::close()
{
    if (!m_stub)
    {
        HostError(L"close() on an object that is not in a database");
        return Acad::eNotInDatabase;
    }
    if (m_stub->writer)
    {
        m_stub->writer = false;
        return Acad::eOk;
    }
    if (m_stub->readers > 0)
    {
        --m_stub->readers;
        return Acad::eOk;
    }
    HostError(L"close() on object " + HandleText(m_stub) + L", which is not open");
    return Acad::eInvalidOpenState;
}

// Needs a write open. Erasing twice gives eWasErased, while unerasing an object that is not erased
// succeeds without change. Faults are checked only when erasing and only after the state checks,
// so they fire only for a call that would otherwise succeed.
Acad::ErrorStatus AcDbObject::erase(bool erasing)
{
    if (!m_stub || !m_stub->db)
        return Acad::eNotInDatabase;
    if (!m_stub->writer)
        return Acad::eNotOpenForWrite;
    if (erasing && m_stub->erased)
        return Acad::eWasErased;
    if (!erasing && !m_stub->erased)
        return Acad::eOk;
    if (erasing && FaultFires(Fault::kThrowOnErase, m_stub->handle))
        throw std::runtime_error("erase: injected fault");
    if (erasing && FaultFires(Fault::kFailErase, m_stub->handle))
        return Acad::eNotApplicable;
    m_stub->erased = erasing;
    return Acad::eOk;
}

AcRxObject* AcDbObject::clone() const { return qvlNewCopy(); }

// The dictionary becomes a new object of the same database with this object as owner. qvlAddObject
// lists only entities in records and records in tables, so no container lists the dictionary.
Acad::ErrorStatus AcDbObject::createExtensionDictionary()
{
    if (!m_stub || !m_stub->db)
        return Acad::eNotInDatabase;
    if (!m_stub->writer)
        return Acad::eNotOpenForWrite;
    if (m_extDict.isValid())
        return Acad::eAlreadyInDb;
    m_extDict = m_stub->db->qvlAddObject(new AcDbDictionary(), objectId());
    return Acad::eOk;
}

AcDbObjectId AcDbObject::extensionDictionary() const { return m_extDict; }

// Reports to the host error list and returns a status instead of throwing; the caller decides
// whether to go on.
Acad::ErrorStatus AcDbObject::assertWriteEnabled() const
{
    if (isWriteEnabled())
        return Acad::eOk;
    HostError(L"object " + HandleText(m_stub) + L" changed while not open for write");
    return Acad::eNotOpenForWrite;
}

// ---------------------------------------------------------------------------
// AcDbDatabase

AcDbDatabase::AcDbDatabase(bool buildDefaultDrawing) : m_impl(new Impl())
{
    // Each database takes the next serial and registers as live before any object is added. In the
    // default drawing the block table has no owner, and both space records are owned by it, so
    // qvlAddObject lists them in the table; only model space's id is kept.
    auto& st = State();
    m_impl->serial = st.nextSerial++;
    st.databases[m_impl->serial] = this;
    if (!buildDefaultDrawing)
        return;
    m_impl->blockTable = qvlAddObject(new AcDbBlockTable());
    auto* model = new AcDbBlockTableRecord();
    model->setName(L"*Model_Space");
    m_impl->modelSpace = qvlAddObject(model, m_impl->blockTable);
    auto* paper = new AcDbBlockTableRecord();
    paper->setName(L"*Paper_Space");
    qvlAddObject(paper, m_impl->blockTable);
}

AcDbDatabase::~AcDbDatabase()
{
    // Open objects are counted first, while stubs still point at this database and at their
    // objects.
    auto& st = State();
    int open = 0;
    for (AcDbStub* stub : m_impl->stubs)
        if (stub->object && (stub->writer || stub->readers > 0))
            ++open;
    if (open > 0)
        HostError(L"a drawing was destroyed with " + std::to_wstring(open) + L" objects still open");
    // All stubs are detached before any object is deleted, so during those deletes every id of
    // this database already answers invalid.
    for (AcDbStub* stub : m_impl->stubs)
        stub->db = nullptr;
    for (AcDbStub* stub : m_impl->stubs)
    {
        AcDbObject* obj = stub->object;
        stub->object = nullptr;
        stub->readers = 0;
        stub->writer = false;
        if (obj)
        {
            // Clearing m_stub keeps the object destructor from reporting a direct delete and from
            // touching the stub.
            obj->m_stub = nullptr;
            delete obj;
        }
    }
    // The stubs stay in State, so ids held elsewhere remain safe to query after the database is
    // gone.
    st.databases.erase(m_impl->serial);
    if (Services().workingDatabase() == this)
        Services().setWorkingDatabase(nullptr);
}

Acad::ErrorStatus AcDbDatabase::getBlockTable(AcDbBlockTable*& table, AcDb::OpenMode mode)
{
    return acdbOpenObject(table, m_impl->blockTable, mode);
}

AcDbObjectId AcDbDatabase::blockTableId() const { return m_impl->blockTable; }
AcDbObjectId AcDbDatabase::qvlModelSpaceId() const { return m_impl->modelSpace; }
int64_t AcDbDatabase::qvlSerial() const { return m_impl->serial; }

// Gives the object a new process-wide handle and a stub owned by State; the stub's address stays
// fixed because State keeps unique_ptrs in a deque. A null object, or one already in a database,
// gets a null id. Example: if the first objects added in the process are a default drawing's, the
// block table gets handle 1, model space 2 and paper space 3.
AcDbObjectId AcDbDatabase::qvlAddObject(AcDbObject* obj, AcDbObjectId owner)
{
    if (!obj)
        return AcDbObjectId();
    if (obj->m_stub)
    {
        HostError(L"object " + HandleText(obj->m_stub) + L" added to a database a second time");
        return AcDbObjectId();
    }
    auto& st = State();
    auto stub = std::make_unique<AcDbStub>();
    stub->handle = st.nextHandle++;
    stub->object = obj;
    stub->db = this;
    stub->owner = owner;
    AcDbStub* raw = stub.get();
    st.stubs.push_back(std::move(stub));
    st.stubByHandle[raw->handle] = raw;
    m_impl->stubs.push_back(raw);
    obj->m_stub = raw;
    AcDbObjectId id(raw);

    // Containers list what they own.
    AcDbObject* ownerObj = (owner.database() == this) ? owner.stub()->object : nullptr;
    if (ownerObj)
    {
        if (auto* record = AcDbBlockTableRecord::cast(ownerObj))
        {
            if (AcDbEntity::cast(obj))
                record->m_entities.push_back(id);
        }
        else if (auto* table = AcDbBlockTable::cast(ownerObj))
        {
            if (AcDbBlockTableRecord::cast(obj))
                table->m_records.push_back(id);
        }
    }
    return id;
}

// The lookup is process-wide, so a handle is refused unless its stub still belongs to this
// database; a stub whose database is gone has db null and is refused too.
AcDbObjectId AcDbDatabase::qvlIdFromHandle(int64_t handle) const
{
    const auto& map = State().stubByHandle;
    auto it = map.find(handle);
    if (it == map.end() || it->second->db != this)
        return AcDbObjectId();
    return AcDbObjectId(it->second);
}

// In creation order, skipping stubs whose object was deleted directly; erased objects are still
// included.
std::vector<AcDbObjectId> AcDbDatabase::qvlAllIds() const
{
    std::vector<AcDbObjectId> ids;
    ids.reserve(m_impl->stubs.size());
    for (AcDbStub* stub : m_impl->stubs)
        if (stub->object)
            ids.emplace_back(stub);
    return ids;
}

AcDbObject* AcDbDatabase::qvlPeek(AcDbObjectId id) const
{
    AcDbStub* stub = id.stub();
    return (stub && stub->db == this) ? stub->object : nullptr;
}

int AcDbDatabase::qvlOpenCount() const
{
    int n = 0;
    for (AcDbStub* stub : m_impl->stubs)
        if (stub->object && (stub->writer || stub->readers > 0))
            ++n;
    return n;
}

// ---------------------------------------------------------------------------
// Working database, opening, locks

AcDbDatabase* AcDbHostApplicationServices::workingDatabase() const { return m_db; }
void AcDbHostApplicationServices::setWorkingDatabase(AcDbDatabase* db) { m_db = db; }

AcDbHostApplicationServices* acdbHostApplicationServices()
{
    qvlhost::detail::EnsureSession();
    return &Services();
}

// obj is cleared first, so it is null on every failure. Checks run in order: null id, gone for
// good, erased unless openErased, then open-state clashes. Any number of readers may share an
// object, but a writer excludes every other open, and write is refused while any reader holds it.
Acad::ErrorStatus acdbOpenAcDbObject(AcDbObject*& obj, AcDbObjectId id, AcDb::OpenMode mode, bool openErased)
{
    obj = nullptr;
    AcDbStub* stub = id.stub();
    if (!stub)
        return Acad::eNullObjectId;
    if (!stub->db || !stub->object)
        return Acad::ePermanentlyErased;
    if (stub->erased && !openErased)
        return Acad::eWasErased;
    if (stub->writer)
        return Acad::eWasOpenForWrite;
    if (mode == AcDb::kForWrite && stub->readers > 0)
        return Acad::eWasOpenForRead;
    if (FaultFires(Fault::kFailOpen, stub->handle))
        return Acad::eInvalidOpenState;
    if (mode == AcDb::kForWrite)
        stub->writer = true;
    else
        ++stub->readers; // kForRead, and kForNotify as a read
    obj = stub->object;
    return Acad::eOk;
}

// A null or stale id has no database, so this gives eNotInDatabase.
AcAxDocLock::AcAxDocLock(AcDbObjectId objectId, DocLockType lockType) : AcAxDocLock(objectId.database(), lockType) {}

// Only a granted lock sets m_held and counts in locksHeld, and the destructor undoes the count
// only then, so a refused lock leaves locksHeld unchanged.
AcAxDocLock::AcAxDocLock(AcDbDatabase* db, DocLockType lockType)
{
    if (!db)
        m_status = Acad::eNotInDatabase;
    else if (FaultFires(Fault::kRefuseDocLock, 0))
        m_status = Acad::eLockViolation;
    else
    {
        m_status = Acad::eOk;
        m_held = true;
        ++State().locksHeld;
    }
}

AcAxDocLock::~AcAxDocLock()
{
    if (m_held)
        --State().locksHeld;
}
