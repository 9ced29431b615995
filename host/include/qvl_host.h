// Stand-in host: the driver's side. What a test or the runner uses to play
// the host: set up a drawing, load a plug-in module, send it messages,
// invoke its LISP functions, read the answer, the message boxes, the failure
// reports and the debugger output, and make the host refuse or fail
// operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "acdb.h"
#include "adslisp.h"
#include "winstub.h"

namespace qvlhost
{

// ---------------------------------------------------------------------------
// LISP values as the driver writes and reads them.

struct LispValue
{
    enum Kind
    {
        kNil,    // nil (also the empty list)
        kT,      // T
        kInt,    // RTSHORT / RTLONG
        kReal,   // RTREAL
        kString, // RTSTR
        kEname,  // RTENAME, the object's handle
        kList,   // RTLB ... RTLE
        kPoint,  // RTPOINT, x y
        kOther,  // any other node type; integer holds the type code
    };
    Kind kind = kNil;
    int64_t integer = 0; // kInt; kEname: the handle
    double real = 0.0;
    double point[2] = {0.0, 0.0};
    std::wstring text;
    std::vector<LispValue> items; // kList

    static LispValue Nil() { return LispValue(); }
    static LispValue True();
    static LispValue Int(int64_t v);
    static LispValue Real(double v);
    static LispValue String(const std::wstring& s);
    static LispValue Ename(AcDbObjectId id);
    static LispValue EnameHandle(int64_t handle); // a name that may name nothing
    static LispValue List(std::vector<LispValue> items); // written as RTLB ... RTLE, also when empty
    static LispValue Point(double x, double y);
    bool operator==(const LispValue& o) const;
};

// A new chain (owned by the caller) for the values, in order: the argument
// list of a call. Lists become RTLB ... RTLE.
resbuf* BuildArgs(const std::vector<LispValue>& args);
// Reads a chain back into values (lists nested).
std::vector<LispValue> ReadChain(const resbuf* rb);
std::wstring ToText(const LispValue& v); // "(<123> <124>)" style, for messages

// Live result-buffer nodes made by the host's allocator and not released.
// The host's own copies (the arguments of the call in progress, the answer)
// are not counted.
long LiveResbufCount();

// ---------------------------------------------------------------------------
// Records of what the plug-in did to the user and the debugger.

struct MessageBoxRecord
{
    HWND owner;
    std::wstring text;
    std::wstring caption;
    unsigned int type;
};

const std::vector<MessageBoxRecord>& MessageBoxes();
// Debugger output in order; narrow lines are widened byte by byte (UTF-8
// decoded).
const std::vector<std::wstring>& DebugOutput();
const std::vector<std::wstring>& FailReports(); // acdbFail texts
// Misuse of the host that a real host would punish (an object of a database
// deleted directly, changed without being open for write, closed when not
// open, left open when its drawing is destroyed; a result buffer released
// that the host did not hand out). A sound plug-in leaves this empty.
const std::vector<std::wstring>& HostErrors();
void ClearRecords(); // all four records

// ---------------------------------------------------------------------------
// Faults: the host refuses or fails an operation. Each rule applies to the
// operations of its kind after `skip` such operations have passed, `count`
// times (-1: every time); `handle` limits it to one object (0: any). Every
// rule counts the operations it matches on its own. An operation that fails
// by itself (wrong open state, bad argument) fails as it would anyway and
// does not count. The driver's own set-up calls (AddEntity,
// SetExtensionEntry) meet no faults.

enum class Fault
{
    kRefuseDocLock,       // AcAxDocLock::lockStatus is eLockViolation (handle: not used)
    kFailOpen,            // acdbOpenAcDbObject fails (eInvalidOpenState); handle: the object
    kFailUpgradeOpen,     // upgradeOpen fails (eHadMultipleReaders); handle: the object
    kFailAppend,          // appendAcDbEntity fails (eOutOfRange); handle: the block table record
    kThrowOnAppend,       // appendAcDbEntity throws std::runtime_error; handle: the record
    kFailErase,           // erase(true) fails (eNotApplicable); handle: the object
    kThrowOnErase,        // erase(true) throws std::runtime_error; handle: the object
    kThrowOnSetProperties,// setPropertiesFrom throws std::runtime_error; handle: the source
    kRefuseDefun,         // acedDefun answers RTERROR for `name` (empty: any name)
    kFailSetAt,           // AcDbDictionary::setAt fails (eInvalidInput); handle: the dictionary
};

struct FaultRule
{
    FaultRule(Fault k = Fault::kFailOpen, int s = 0, int c = -1, int64_t h = 0, std::wstring n = {})
        : kind(k), skip(s), count(c), handle(h), name(std::move(n))
    {
    }
    Fault kind;
    int skip = 0;
    int count = -1;
    int64_t handle = 0;
    std::wstring name; // kRefuseDefun
};

void InjectFault(const FaultRule& rule);
void ClearFaults();

// ---------------------------------------------------------------------------
// The session: one working drawing and at most one loaded module.

// Makes a new empty working drawing (block table with "*Model_Space" and
// "*Paper_Space") and returns it. The old one is destroyed.
// The functions registered with acedDefun stay registered: the document is
// the same, only its drawing is new.
AcDbDatabase* NewDrawing();
AcDbDatabase* Drawing();
// Destroys the working drawing (leaving none) and frees the host's records
// of the objects of every drawing that is gone; when no drawing is left,
// handles start at 1 again. Ids of those objects must not be used any more.
// For drivers that make very many drawings in one process (the fuzzers):
// without it the records, kept so that old ids stay safe, pile up.
void ForgetDrawings();

// Document locks granted and not yet released.
int DocLocksHeld();

// Adds a new entity to model space, closed, and returns its id.
AcDbObjectId AddEntity(AcDbEntity* entity);
// A polyline of the given vertices (bulges 0).
AcDbPolyline* MakePolyline(const std::vector<AcGePoint2d>& pts, bool closed);
// Stores a copy of obj in the entity's extension dictionary under key
// (creating the dictionary when missing).
void SetExtensionEntry(AcDbObjectId id, const std::wstring& key, const AcDbObject& obj);

class Module
{
public:
    Module() = default;
    ~Module(); // unloads
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // dlopen the module and find acrxEntryPoint. False with error() set when
    // it cannot be loaded. Sends nothing.
    bool Load(const std::string& path);
    void Unload(); // sends kUnloadAppMsg, then dlclose
    bool loaded() const { return m_handle != nullptr; }
    const std::string& error() const { return m_error; }

    // Sends a message; returns what the entry point returned.
    int Send(AcRx::AppMsgCode msg);
    // Load sequence of the host: kInitAppMsg then kLoadDwgMsg.
    void Start();

    // Invokes function code `code` with a copy of args (null for none), as
    // the host does for a LISP call: clears the previous answer, sends
    // kInvkSubrMsg and returns the entry point's result.
    int Invoke(short code, const resbuf* args);
    // Invokes by registered name; false when the name is not registered.
    bool Call(const std::wstring& name, const std::vector<LispValue>& args);

    void* appId() { return this; }

private:
    void* m_handle = nullptr;
    AcRxEntryPointFn m_entry = nullptr;
    std::string m_error;
};

// Functions registered with acedDefun for the current document: name, code.
std::vector<std::pair<std::wstring, short>> RegisteredFunctions();
void ClearRegisteredFunctions();

// What the application ids asked of the dynamic linker.
bool AppUnlocked(void* appId);
bool AppMdiAware(void* appId);

// The answer of the last call: whether one was set, and its value (nil for
// acedRetNil). For acedRetList, a chain that is one bracketed list is that
// list, and any other chain is the list of its values (a flat chain of
// names gives the list of those names). The chain form is the host's own
// copy, null when no answer was set.
bool AnswerSet();
LispValue Answer();
const resbuf* AnswerChain();

} // namespace qvlhost
