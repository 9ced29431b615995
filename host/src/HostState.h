// The stand-in host's own state: one instance per process, shared by the
// driver and every loaded module. Private to host/src.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvl_host.h"

// The host's record of one object of a database. Stubs are never freed, so
// an id stays safe to ask about after its object or its database is gone.
struct AcDbStub
{
    int64_t handle = 0;
    AcDbObject* object = nullptr; // null once the object is gone
    AcDbDatabase* db = nullptr;   // null once the database is gone
    AcDbObjectId owner;
    bool erased = false;
    int readers = 0;
    bool writer = false;
};

struct AcDbDatabase::Impl
{
    int64_t serial = 0;
    std::vector<AcDbStub*> stubs; // creation order
    AcDbObjectId blockTable;
    AcDbObjectId modelSpace;
};

namespace qvlhost
{
namespace detail
{

struct HostState
{
    // Database bookkeeping.
    std::deque<std::unique_ptr<AcDbStub>> stubs;
    std::unordered_map<int64_t, AcDbStub*> stubByHandle;
    int64_t nextHandle = 1;
    int64_t nextSerial = 1;
    std::unordered_map<int64_t, AcDbDatabase*> databases; // live, by serial

    // Session.
    std::unique_ptr<AcDbDatabase> drawing;
    bool sessionStarted = false;
    int locksHeld = 0;

    // Records.
    std::vector<MessageBoxRecord> messageBoxes;
    std::vector<std::wstring> debugOutput;
    std::vector<std::wstring> failReports;
    std::vector<std::wstring> hostErrors;

    // Faults.
    std::vector<FaultRule> faults;
    int faultsOff = 0;

    // LISP.
    std::unordered_set<const resbuf*> liveNodes;
    std::vector<std::pair<std::wstring, short>> functions;
    int funCode = RTERROR;
    resbuf* callArgs = nullptr; // the host's own copy, untracked
    bool inCall = false;
    resbuf* answer = nullptr;   // the host's own copy, untracked
    bool answerSet = false;
    bool answerIsList = false; // acedRetList, as opposed to nil, T or a real

    // Runtime.
    std::map<void*, bool> unlockAsked;
    std::map<void*, bool> mdiAsked;
    std::unordered_set<void*> knownApps;
};

// Never destroyed: ids, databases and module statics may be touched while
// the process ends.
HostState& State();

void HostError(const std::wstring& text);

// True when a fault of this kind fires for this operation.
bool FaultFires(Fault kind, int64_t handle, const ACHAR* name = nullptr);

// Turns faults off for the host's own set-up work.
struct FaultsOff
{
    FaultsOff() { ++State().faultsOff; }
    ~FaultsOff() { --State().faultsOff; }
    FaultsOff(const FaultsOff&) = delete;
    FaultsOff& operator=(const FaultsOff&) = delete;
};

// Result-buffer nodes the host keeps for itself (not counted, not to be
// released by a module).
resbuf* CopyChainInternal(const resbuf* rb);
void FreeChainInternal(resbuf* rb);
resbuf* NewNodeInternal(int type, bool tracked);
ACHAR* CopyStringInternal(const ACHAR* s);

// Makes sure the session has its first drawing.
void EnsureSession();

std::wstring Utf8ToWide(const char* text);

} // namespace detail
} // namespace qvlhost
