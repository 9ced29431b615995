// The driver's side of the host: LISP values, records, faults, the session
// drawing and the module loader.
#include <dlfcn.h>

#include <cmath>
#include <cwctype>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "HostState.h"
#include "qvl_host.h"

namespace qvlhost
{
namespace detail
{
// Allocated on the first call and never deleted by this function, so the runtime does not destroy
// it at exit and it stays reachable from other static destructors.
HostState& State()
{
    static HostState* s_state = new HostState();
    return *s_state;
}

// Kept until ClearRecords empties the list; HostErrors hands it out.
void HostError(const std::wstring& text) { State().hostErrors.push_back(text); }

// Every rule of the given kind is checked. Refuse-defun rules match on the name, where an empty
// rule name matches any name. Other rules match on the handle, where a handle of 0 matches any
// handle. A matching rule with skip left uses up one skip instead of firing. A count of 0 means
// the rule is spent, a positive count goes down by one, and a negative count fires every time.
// Example: skip=1, count=1 gives no fire, then a fire, then no fire for good.
bool FaultFires(Fault kind, int64_t handle, const ACHAR* name)
{
    HostState& st = State();
    // While a FaultsOff guard is alive, nothing fires and no skip or count is used up.
    if (st.faultsOff > 0)
        return false;
    bool fires = false;
    for (FaultRule& rule : st.faults)
    {
        if (rule.kind != kind)
            continue;
        if (kind == Fault::kRefuseDefun)
        {
            // A call with a null name never matches a rule that carries a name.
            if (!rule.name.empty() && (!name || rule.name != name))
                continue;
        }
        else if (rule.handle != 0 && rule.handle != handle)
            continue;
        if (rule.skip > 0)
        {
            --rule.skip;
            continue;
        }
        if (rule.count == 0)
            continue;
        if (rule.count > 0)
            --rule.count;
        // There is no break here, so every matching rule uses up its skip or count in this one
        // call, even after an earlier rule has fired.
        fires = true;
    }
    return fires;
}
} // namespace detail

using detail::State;

namespace
{
// The tracked flag must match the one the chain was built with in BuildChain. Tracked chains go
// back through acutRelRb and the others through FreeChainInternal.
struct ChainDeleter
{
    bool tracked;
    void operator()(resbuf* rb) const
    {
        if (tracked)
            acutRelRb(rb);
        else
            detail::FreeChainInternal(rb);
    }
};
using ChainPtr = std::unique_ptr<resbuf, ChainDeleter>;

// tail always points at the empty rbnext slot where the next node goes, and each added node moves
// it on. A list adds an RTLB, then its items in order, then an RTLE, and nested lists do the same
// through recursion.
void AppendValue(const LispValue& v, resbuf**& tail, bool tracked)
{
    auto add = [&](int type) {
        resbuf* rb = detail::NewNodeInternal(type, tracked);
        *tail = rb;
        tail = &rb->rbnext;
        return rb;
    };
    switch (v.kind)
    {
    case LispValue::kNil:
        add(RTNIL);
        break;
    case LispValue::kT:
        add(RTT);
        break;
    case LispValue::kInt:
        // The smallest type that holds the value wins. Example: 100 becomes RTSHORT, 40000 becomes
        // RTLONG, and 5000000000 becomes RTREAL, which loses exactness above 2^53.
        if (v.integer >= std::numeric_limits<short>::min() && v.integer <= std::numeric_limits<short>::max())
            add(RTSHORT)->resval.rint = static_cast<short>(v.integer);
        else if (v.integer >= std::numeric_limits<int32_t>::min() && v.integer <= std::numeric_limits<int32_t>::max())
            add(RTLONG)->resval.rlong = static_cast<int32_t>(v.integer);
        else
            add(RTREAL)->resval.rreal = static_cast<double>(v.integer);
        break;
    case LispValue::kReal:
        add(RTREAL)->resval.rreal = v.real;
        break;
    case LispValue::kString:
        add(RTSTR)->resval.rstring = detail::CopyStringInternal(v.text.c_str());
        break;
    case LispValue::kEname:
    {
        // The name carries the number of the object's database, or of the
        // working one when the handle names nothing.
        resbuf* rb = add(RTENAME);
        // Slot 0 holds the handle and slot 1 the database serial. ReadValues reads back only slot
        // 0. When neither a stub nor a working database is found, the serial stays 0.
        rb->resval.rlname[0] = v.integer;
        int64_t serial = 0;
        const auto& map = State().stubByHandle;
        auto it = map.find(v.integer);
        if (it != map.end() && it->second->db)
            serial = it->second->db->qvlSerial();
        else if (AcDbDatabase* db = acdbHostApplicationServices()->workingDatabase())
            serial = db->qvlSerial();
        rb->resval.rlname[1] = serial;
        break;
    }
    case LispValue::kList:
        add(RTLB);
        for (const LispValue& item : v.items)
            AppendValue(item, tail, tracked);
        add(RTLE);
        break;
    case LispValue::kPoint:
    {
        resbuf* rb = add(RTPOINT);
        rb->resval.rpoint[0] = v.point[0];
        rb->resval.rpoint[1] = v.point[1];
        // LispValue keeps only x and y, so z is always written as 0.
        rb->resval.rpoint[2] = 0.0;
        break;
    }
    case LispValue::kOther:
        // For kOther, integer holds the restype, and the node gets that type with no payload.
        add(static_cast<int>(v.integer));
        break;
    }
}

// An empty vector gives nullptr. The caller owns the chain and must free it the way the tracked
// flag says.
resbuf* BuildChain(const std::vector<LispValue>& values, bool tracked)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (const LispValue& v : values)
        AppendValue(v, tail, tracked);
    return head;
}

// Reads values up to the end of the chain or the RTLE / RTDOTE that closes
// the list being read.
std::vector<LispValue> ReadValues(const resbuf*& rb, bool nested)
{
    std::vector<LispValue> out;
    // rb is advanced through the reference. After a nested call returns, the caller goes on just
    // past the closing RTLE. A list with no closing bracket ends at the end of the chain with the
    // items read so far.
    while (rb)
    {
        const resbuf* node = rb;
        rb = rb->rbnext;
        LispValue v;
        switch (node->restype)
        {
        case RTLE:
        case RTDOTE:
            if (nested)
                return out;
            // At the top level, a closing marker with no opener is dropped and reading goes on.
            continue; // a stray closing bracket
        case RTLB:
            v.kind = LispValue::kList;
            v.items = ReadValues(rb, true);
            break;
        case RTNIL:
            v.kind = LispValue::kNil;
            break;
        case RTT:
            v.kind = LispValue::kT;
            break;
        case RTSHORT:
            v.kind = LispValue::kInt;
            v.integer = node->resval.rint;
            break;
        case RTLONG:
            v.kind = LispValue::kInt;
            v.integer = node->resval.rlong;
            break;
        case RTREAL:
        // RTANG reads back as a plain real, so building it again gives RTREAL.
        case RTANG:
            v.kind = LispValue::kReal;
            v.real = node->resval.rreal;
            break;
        case RTSTR:
            v.kind = LispValue::kString;
            // A null string pointer reads as an empty string.
            v.text = node->resval.rstring ? node->resval.rstring : L"";
            break;
        case RTENAME:
            v.kind = LispValue::kEname;
            v.integer = node->resval.rlname[0];
            break;
        case RTPOINT:
        // The z of an RT3DPOINT is dropped, so building the value again gives a 2D RTPOINT with z
        // 0.
        case RT3DPOINT:
            v.kind = LispValue::kPoint;
            v.point[0] = node->resval.rpoint[0];
            v.point[1] = node->resval.rpoint[1];
            break;
        default:
            v.kind = LispValue::kOther;
            v.integer = node->restype;
            break;
        }
        out.push_back(std::move(v));
    }
    return out;
}

// The name is compared letter by letter after towlower, and the first registration that matches
// wins. When nothing matches, found is false and the result is 0.
short FindFunction(const std::wstring& name, bool& found)
{
    for (const auto& f : State().functions)
    {
        if (f.first.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::towlower(f.first[i]) == std::towlower(name[i]);
        if (same)
        {
            found = true;
            return f.second;
        }
    }
    found = false;
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------
// LISP values

LispValue LispValue::True()
{
    LispValue v;
    v.kind = kT;
    return v;
}

LispValue LispValue::Int(int64_t value)
{
    LispValue v;
    v.kind = kInt;
    v.integer = value;
    return v;
}

LispValue LispValue::Real(double value)
{
    LispValue v;
    v.kind = kReal;
    v.real = value;
    return v;
}

LispValue LispValue::String(const std::wstring& s)
{
    LispValue v;
    v.kind = kString;
    v.text = s;
    return v;
}

// Only the handle is kept. The database serial is looked up again when the value is put into a
// chain.
LispValue LispValue::Ename(AcDbObjectId id) { return EnameHandle(id.handle()); }

LispValue LispValue::EnameHandle(int64_t handle)
{
    LispValue v;
    v.kind = kEname;
    v.integer = handle;
    return v;
}

LispValue LispValue::List(std::vector<LispValue> items)
{
    LispValue v;
    v.kind = kList;
    v.items = std::move(items);
    return v;
}

LispValue LispValue::Point(double x, double y)
{
    LispValue v;
    v.kind = kPoint;
    v.point[0] = x;
    v.point[1] = y;
    return v;
}

// Reals and point coordinates compare with ==, so a NaN never equals itself. Lists compare item by
// item through vector ==, which calls this operator again.
bool LispValue::operator==(const LispValue& o) const
{
    if (kind != o.kind)
        return false;
    switch (kind)
    {
    case kNil:
    case kT:
        return true;
    case kInt:
    case kEname:
    case kOther:
        return integer == o.integer;
    case kReal:
        return real == o.real;
    case kString:
        return text == o.text;
    case kList:
        return items == o.items;
    case kPoint:
        return point[0] == o.point[0] && point[1] == o.point[1];
    }
    return false;
}

// The nodes are tracked, so the chain goes back through acutRelRb, as ChainDeleter{true} does.
resbuf* BuildArgs(const std::vector<LispValue>& args) { return BuildChain(args, true); }

std::vector<LispValue> ReadChain(const resbuf* rb) { return ReadValues(rb, false); }

// The text looks like LISP but cannot be parsed back: quotes inside strings are not escaped, and
// enames and other types show as <handle> and #<restype>.
std::wstring ToText(const LispValue& v)
{
    std::wostringstream out;
    switch (v.kind)
    {
    case LispValue::kNil:
        out << L"nil";
        break;
    case LispValue::kT:
        out << L"T";
        break;
    case LispValue::kInt:
        out << v.integer;
        break;
    case LispValue::kReal:
        // Seventeen significant digits let a double round-trip. Example: 0.1 prints as
        // 0.10000000000000001.
        out.precision(17);
        out << v.real;
        break;
    case LispValue::kString:
        out << L'"' << v.text << L'"';
        break;
    case LispValue::kEname:
        out << L'<' << v.integer << L'>';
        break;
    case LispValue::kList:
        out << L'(';
        for (std::size_t i = 0; i < v.items.size(); ++i)
            out << (i ? L" " : L"") << ToText(v.items[i]);
        out << L')';
        break;
    case LispValue::kPoint:
        out.precision(17);
        out << L'(' << v.point[0] << L' ' << v.point[1] << L')';
        break;
    case LispValue::kOther:
        out << L"#<" << v.integer << L'>';
        break;
    }
    return out.str();
}

long LiveResbufCount() { return static_cast<long>(State().liveNodes.size()); }

// ---------------------------------------------------------------------------
// Records and faults

const std::vector<MessageBoxRecord>& MessageBoxes() { return State().messageBoxes; }
const std::vector<std::wstring>& DebugOutput() { return State().debugOutput; }
const std::vector<std::wstring>& FailReports() { return State().failReports; }
const std::vector<std::wstring>& HostErrors() { return State().hostErrors; }

// Fault rules and registered functions stay; ClearFaults and ClearRegisteredFunctions clear them.
void ClearRecords()
{
    auto& st = State();
    st.messageBoxes.clear();
    st.debugOutput.clear();
    st.failReports.clear();
    st.hostErrors.clear();
}

// Rules pile up rather than replace one another, and FaultFires applies all of them that match.
void InjectFault(const FaultRule& rule) { State().faults.push_back(rule); }
void ClearFaults() { State().faults.clear(); }

// ---------------------------------------------------------------------------
// Session

AcDbDatabase* NewDrawing()
{
    detail::EnsureSession();
    auto& st = State();
    // The old database must go first, so the working database never points at a destroyed object
    // once the new one is set.
    st.drawing.reset(); // clears the working database when it was this one
    st.drawing.reset(new AcDbDatabase());
    acdbHostApplicationServices()->setWorkingDatabase(st.drawing.get());
    return st.drawing.get();
}

AcDbDatabase* Drawing() { return acdbHostApplicationServices()->workingDatabase(); }

// The drawing is dropped. Then stubs whose database is gone are removed from both stubs and
// stubByHandle. The handle counter starts again at 1 only when no database is left, so a handle
// cannot be reused while some database still holds stubs.
void ForgetDrawings()
{
    detail::EnsureSession();
    auto& st = State();
    st.drawing.reset();
    std::deque<std::unique_ptr<AcDbStub>> kept;
    for (auto& stub : st.stubs)
    {
        if (stub->db)
            kept.push_back(std::move(stub));
        else
            st.stubByHandle.erase(stub->handle);
    }
    st.stubs.swap(kept);
    if (st.databases.empty())
        st.nextHandle = 1;
}

int DocLocksHeld() { return State().locksHeld; }

AcDbObjectId AddEntity(AcDbEntity* entity)
{
    // The guard holds until return or throw, so injected faults cannot hit this setup path.
    detail::FaultsOff off;
    if (!entity)
        throw std::invalid_argument("AddEntity: no entity");
    if (!entity->isNewObject())
        throw std::invalid_argument("AddEntity: the entity is in a database already");
    // From here on the entity is owned: any throw before the release deletes it. The two checks
    // above throw without taking it.
    std::unique_ptr<AcDbEntity> owned(entity);
    AcDbDatabase* db = Drawing();
    if (!db)
        throw std::runtime_error("AddEntity: there is no working drawing");
    AcDbBlockTableRecord* model = nullptr;
    Acad::ErrorStatus es = acdbOpenObject(model, db->qvlModelSpaceId(), AcDb::kForWrite);
    if (es != Acad::eOk)
        throw std::runtime_error("AddEntity: model space cannot be opened for write (" + std::to_string(es) + ")");
    AcDbObjectId id;
    es = model->appendAcDbEntity(id, entity);
    // Model space is closed before es is checked, so a failed append does not leave it open.
    model->close();
    if (es != Acad::eOk)
        throw std::runtime_error("AddEntity: append failed (" + std::to_string(es) + ")");
    // After a good append, the database holds the entity. The pointer is let go and only closed,
    // not deleted.
    owned.release()->close();
    return id;
}

// The polyline is in no database. The caller passes it to AddEntity or deletes it. Vertices get
// bulge 0 and default widths.
AcDbPolyline* MakePolyline(const std::vector<AcGePoint2d>& pts, bool closed)
{
    auto* pl = new AcDbPolyline(static_cast<unsigned int>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i)
        pl->addVertexAt(static_cast<unsigned int>(i), pts[i]);
    pl->setClosed(closed);
    return pl;
}

// A clone of obj is stored, and obj itself stays with the caller. The target is opened even when
// it is erased.
void SetExtensionEntry(AcDbObjectId id, const std::wstring& key, const AcDbObject& obj)
{
    detail::FaultsOff off;
    AcDbObject* target = nullptr;
    Acad::ErrorStatus es = acdbOpenAcDbObject(target, id, AcDb::kForWrite, true);
    if (es != Acad::eOk)
        throw std::invalid_argument("SetExtensionEntry: the object cannot be opened for write (" +
                                    std::to_string(es) + ")");
    target->createExtensionDictionary(); // eAlreadyInDb when it has one
    AcDbObjectId dictId = target->extensionDictionary();
    // The target is closed before its dictionary is opened, so only one of the two is open at a
    // time.
    target->close();
    AcDbDictionary* dict = nullptr;
    es = acdbOpenObject(dict, dictId, AcDb::kForWrite);
    if (es != Acad::eOk)
        throw std::runtime_error("SetExtensionEntry: the extension dictionary cannot be opened (" +
                                 std::to_string(es) + ")");
    auto* copy = static_cast<AcDbObject*>(obj.clone());
    AcDbObjectId copyId;
    es = dict->setAt(key.c_str(), copy, copyId);
    dict->close();
    if (es != Acad::eOk)
    {
        // setAt failed, so the clone never joined the database and is still ours to delete.
        delete copy;
        throw std::runtime_error("SetExtensionEntry: setAt failed (" + std::to_string(es) + ")");
    }
    // On success the database holds the clone, so it is only closed.
    copy->close();
}

// ---------------------------------------------------------------------------
// Module

Module::~Module() { Unload(); }

bool Module::Load(const std::string& path)
{
    if (m_handle)
    {
        m_error = "a module is loaded already";
        return false;
    }
    m_error.clear();
    // Any stale error is cleared first, so the dlerror below reports this dlopen only.
    dlerror();
    // RTLD_NOW resolves every symbol now, so an unresolved one fails here rather than in a later
    // call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* e = dlerror();
        m_error = e ? e : ("cannot load " + path);
        return false;
    }
    void* sym = dlsym(handle, "acrxEntryPoint");
    if (!sym)
    {
        m_error = "no acrxEntryPoint in " + path;
        dlclose(handle);
        return false;
    }
    m_handle = handle;
    m_entry = reinterpret_cast<AcRxEntryPointFn>(sym);
    // Loading does not send any message; Start must be called to send the init and load-drawing
    // messages.
    State().knownApps.insert(appId());
    return true;
}

void Module::Unload()
{
    if (!m_handle)
        return;
    // The unload message goes out while the library is still mapped, since the entry point lives
    // in it. The destructor does this too.
    Send(AcRx::kUnloadAppMsg);
    State().knownApps.erase(appId());
    dlclose(m_handle);
    m_handle = nullptr;
    m_entry = nullptr;
}

int Module::Send(AcRx::AppMsgCode msg)
{
    // kRetError is returned when no module is loaded.
    if (!m_entry)
        return AcRx::kRetError;
    return m_entry(msg, appId());
}

// Init comes before load-drawing, matching the order the module's entry point expects.
void Module::Start()
{
    Send(AcRx::kInitAppMsg);
    Send(AcRx::kLoadDwgMsg);
}

int Module::Invoke(short code, const resbuf* args)
{
    auto& st = State();
    // The module sees a copy of args held in the state, not the caller's chain. Any earlier answer
    // is dropped before the call.
    detail::FreeChainInternal(st.callArgs);
    st.callArgs = detail::CopyChainInternal(args);
    detail::FreeChainInternal(st.answer);
    st.answer = nullptr;
    st.answerSet = false;
    st.answerIsList = false;
    st.funCode = code;
    st.inCall = true;
    // Whatever escapes the module passes through; the call still ends.
    struct EndCall
    {
        // Runs on a normal return and when an exception passes through. The answer stays, so
        // Answer can read it after the call.
        ~EndCall()
        {
            auto& s = State();
            s.inCall = false;
            s.funCode = RTERROR;
            detail::FreeChainInternal(s.callArgs);
            s.callArgs = nullptr;
        }
    } endCall;
    return Send(AcRx::kInvkSubrMsg);
}

// Returns false only when no function of that name is registered. Otherwise it returns true
// whatever the module did. The untracked chain is freed when chain goes out of scope, after Invoke
// has taken its copy.
bool Module::Call(const std::wstring& name, const std::vector<LispValue>& args)
{
    bool found = false;
    short code = FindFunction(name, found);
    if (!found)
        return false;
    ChainPtr chain(BuildChain(args, false), ChainDeleter{false});
    Invoke(code, chain.get());
    return true;
}

// A copy is returned, so it does not change when functions are registered later.
std::vector<std::pair<std::wstring, short>> RegisteredFunctions() { return State().functions; }
void ClearRegisteredFunctions() { State().functions.clear(); }

bool AnswerSet() { return State().answerSet; }

// When the answer is not a list, only the first value counts, and an empty chain gives nil. When
// it is a list, RTLB 1 2 RTLE gives (1 2), and a bare 1 2 also gives (1 2).
LispValue Answer()
{
    auto& st = State();
    if (!st.answerSet || !st.answer)
        return LispValue::Nil();
    std::vector<LispValue> values = ReadChain(st.answer);
    if (!st.answerIsList)
        return values.empty() ? LispValue::Nil() : values.front();
    // A chain that is one bracketed list is that list; any other chain is
    // the list of its values.
    if (values.size() == 1 && values.front().kind == LispValue::kList)
        return values.front();
    if (values.empty())
        return LispValue::Nil();
    return LispValue::List(std::move(values));
}

// The chain belongs to the host state and lasts only until the next Invoke replaces it.
const resbuf* AnswerChain() { return State().answerSet ? State().answer : nullptr; }

} // namespace qvlhost
