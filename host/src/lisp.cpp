// The LISP interface: result buffers, function registration, arguments,
// answers, failure reports and entity names.
#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "HostState.h"
#include "acdb.h"
#include "adslisp.h"

using qvlhost::detail::HostError;
using qvlhost::detail::State;

namespace
{
// Value-initialises the node, so its resval starts zeroed, and sets only the type. Tracked nodes
// are entered in State().liveNodes, which is the set acutRelRb checks before it frees anything.
// Untracked nodes are for answers that the host keeps and frees itself.
resbuf* NewNode(int type, bool tracked)
{
    auto* rb = new resbuf{};
    rb->rbnext = nullptr;
    rb->restype = static_cast<short>(type);
    if (tracked)
        State().liveNodes.insert(rb);
    return rb;
}

// Only an RTSTR node owns memory beyond itself: the string made by CopyString with new[]. The node
// is not removed from liveNodes here, so callers freeing tracked nodes erase it themselves, as
// FreeChain and acutRelRb do.
void FreeNode(resbuf* rb)
{
    if (rb->restype == RTSTR)
        delete[] rb->resval.rstring;
    delete rb;
}

// A null source is copied as an empty string. Copying n + 1 characters brings the terminator
// along. The caller owns the new[] array, and FreeNode releases it.
ACHAR* CopyString(const ACHAR* s)
{
    if (!s)
        s = L"";
    const std::size_t n = std::wcslen(s);
    auto* p = new ACHAR[n + 1];
    std::wmemcpy(p, s, n + 1);
    return p;
}

// The tail pointer-to-pointer appends each copy after the previous one, so the head needs no
// special case. An empty input chain gives null.
resbuf* CopyChain(const resbuf* rb, bool tracked)
{
    resbuf* head = nullptr;
    resbuf** tail = &head;
    for (; rb; rb = rb->rbnext)
    {
        resbuf* node = NewNode(rb->restype, tracked);
        node->resval = rb->resval;
        // The union was copied whole just above, so a string node would share the source's array
        // until it gets a copy of its own. Freeing either chain would then leave the other
        // dangling.
        if (rb->restype == RTSTR)
            node->resval.rstring = CopyString(rb->resval.rstring);
        *tail = node;
        tail = &node->rbnext;
    }
    return head;
}

// The next pointer is read before FreeNode releases the node that holds it.
void FreeChain(resbuf* rb, bool tracked)
{
    auto& live = State().liveNodes;
    while (rb)
    {
        resbuf* next = rb->rbnext;
        if (tracked)
            live.erase(rb);
        FreeNode(rb);
        rb = next;
    }
}

// Compares case-insensitively, one wide character at a time, and needs b to be null-terminated.
// For example, "Foo" against L"FOO" is true. A shorter b fails when it reaches its 0 early, and a
// longer b fails the final check, where b[3] is not 0.
bool SameSymbol(const std::wstring& a, const ACHAR* b)
{
    std::size_t i = 0;
    for (; i < a.size(); ++i)
        if (b[i] == 0 || std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return b[i] == 0;
}

// Frees the previous answer, so only the last acedRet* call of a function counts. Answers are
// untracked, so they are freed without touching liveNodes.
void SetAnswer(resbuf* chain, bool isList)
{
    auto& st = State();
    FreeChain(st.answer, false);
    st.answer = chain;
    st.answerIsList = isList;
    st.answerSet = true;
}
} // namespace

namespace qvlhost
{
namespace detail
{
// Untracked variants for host code that keeps its chains out of the caller's reach.
resbuf* CopyChainInternal(const resbuf* rb) { return CopyChain(rb, false); }
void FreeChainInternal(resbuf* rb) { FreeChain(rb, false); }
resbuf* NewNodeInternal(int type, bool tracked) { return NewNode(type, tracked); }
ACHAR* CopyStringInternal(const ACHAR* s) { return CopyString(s); }
} // namespace detail
} // namespace qvlhost

// ---------------------------------------------------------------------------
// Result buffers

resbuf* acutNewRb(int rtype) { return NewNode(rtype, true); }

// Each node must have been handed out as tracked and not yet released; otherwise the walk stops
// with RTERROR.
int acutRelRb(resbuf* rb)
{
    auto& live = State().liveNodes;
    while (rb)
    {
        auto it = live.find(rb);
        if (it == live.end())
        {
            // Not ours to free (released twice, or made elsewhere): what
            // follows cannot be trusted either.
            HostError(L"acutRelRb on a result buffer the host did not hand out");
            // Nodes before the stray one have already been freed; the stray node and the rest of
            // its chain are left alone.
            return RTERROR;
        }
        live.erase(it);
        resbuf* next = rb->rbnext;
        FreeNode(rb);
        rb = next;
    }
    return RTNORM;
}

// Reads (type, value) pairs until a type of 0. Each node is linked in before its value is read, so
// a failure partway still leaves the node in the chain that FreeChain releases.
resbuf* acutBuildList(int rtype, ...)
{
    va_list ap;
    va_start(ap, rtype);
    resbuf* head = nullptr;
    resbuf** tail = &head;
    bool ok = true;
    for (int type = rtype; type != 0; type = va_arg(ap, int))
    {
        resbuf* rb = NewNode(type, true);
        *tail = rb;
        tail = &rb->rbnext;
        switch (type)
        {
        case RTREAL:
        case RTANG:
            rb->resval.rreal = va_arg(ap, double);
            break;
        case RTPOINT:
        case RT3DPOINT:
        {
            // Points come as pointers to doubles. RTPOINT reads two and sets z to 0, while
            // RT3DPOINT reads three.
            const double* p = va_arg(ap, const double*);
            if (!p)
            {
                ok = false;
                break;
            }
            rb->resval.rpoint[0] = p[0];
            rb->resval.rpoint[1] = p[1];
            rb->resval.rpoint[2] = (type == RT3DPOINT) ? p[2] : 0.0;
            break;
        }
        case RTSHORT:
            // Variadic arguments narrower than int arrive promoted to int, so RTSHORT is read as
            // int and then narrowed.
            rb->resval.rint = static_cast<short>(va_arg(ap, int));
            break;
        case RTLONG:
            rb->resval.rlong = static_cast<int32_t>(va_arg(ap, int));
            break;
        case RTSTR:
            rb->resval.rstring = CopyString(va_arg(ap, const ACHAR*));
            break;
        case RTENAME:
        case RTPICKS:
        {
            const int64_t* p = va_arg(ap, const int64_t*);
            if (!p)
            {
                ok = false;
                break;
            }
            rb->resval.rlname[0] = p[0];
            rb->resval.rlname[1] = p[1];
            break;
        }
        // Marker types carry no value, so no argument is consumed for them.
        case RTLB:
        case RTLE:
        case RTDOTE:
        case RTNIL:
        case RTT:
        case RTVOID:
            break;
        // An unknown type leaves the size of its argument unknown, so the rest of the list cannot
        // be read and the whole build fails.
        default:
            ok = false;
            break;
        }
        if (!ok)
            break;
    }
    va_end(ap);
    if (!ok)
    {
        FreeChain(head, true);
        return nullptr;
    }
    return head;
}

// ---------------------------------------------------------------------------
// Functions, arguments, answers

int acedDefun(const ACHAR* name, short funcCode)
{
    // A null or empty name is refused before any fault rule is checked.
    if (!name || !*name)
        return RTERROR;
    if (qvlhost::detail::FaultFires(qvlhost::Fault::kRefuseDefun, 0, name))
        return RTERROR;
    auto& functions = State().functions;
    // Redefining a name in any letter case replaces its function code in place, so the list never
    // holds the same name twice.
    for (auto& f : functions)
    {
        if (SameSymbol(f.first, name))
        {
            f.second = funcCode;
            return RTNORM;
        }
    }
    functions.emplace_back(name, funcCode);
    return RTNORM;
}

int acedGetFunCode()
{
    auto& st = State();
    return st.inCall ? st.funCode : RTERROR;
}

// Outside a call there are no arguments. Inside one, the caller gets a tracked copy that it must
// release with acutRelRb, and st.callArgs stays untouched.
resbuf* acedGetArgs()
{
    auto& st = State();
    return st.inCall ? CopyChain(st.callArgs, true) : nullptr;
}

int acedRetList(const resbuf* rb)
{
    // The caller keeps ownership of rb; the host stores its own untracked copy.
    SetAnswer(CopyChain(rb, false), true);
    return RTNORM;
}

int acedRetNil()
{
    SetAnswer(NewNode(RTNIL, false), false);
    return RTNORM;
}

int acedRetT()
{
    SetAnswer(NewNode(RTT, false), false);
    return RTNORM;
}

int acedRetReal(ads_real value)
{
    resbuf* rb = NewNode(RTREAL, false);
    rb->resval.rreal = value;
    SetAnswer(rb, false);
    return RTNORM;
}

void acdbFail(const ACHAR* text) { State().failReports.push_back(text ? text : L""); }

// ---------------------------------------------------------------------------
// Entity names: the object's handle and the number of its database.

Acad::ErrorStatus acdbGetObjectId(AcDbObjectId& id, const ads_name name)
{
    // The id is nulled first, so every failure path leaves it null.
    id.setNull();
    if (!name)
        return Acad::eInvalidInput;
    AcDbDatabase* db = acdbHostApplicationServices()->workingDatabase();
    // name[1] must equal the working database's serial; a name made for any other database fails
    // here.
    if (!db || name[1] != db->qvlSerial())
        return Acad::eWrongDatabase;
    AcDbObjectId found = db->qvlIdFromHandle(name[0]);
    if (!found.isValid())
        return Acad::eUnknownHandle;
    id = found;
    return Acad::eOk;
}

Acad::ErrorStatus acdbGetAdsName(ads_name name, AcDbObjectId id)
{
    if (!name)
        return Acad::eInvalidInput;
    // Both halves are zeroed before the checks, so a failed call leaves a zero name rather than
    // stale contents.
    name[0] = 0;
    name[1] = 0;
    if (id.isNull())
        return Acad::eNullObjectId;
    if (!id.isValid())
        return Acad::ePermanentlyErased;
    // The inverse of acdbGetObjectId: the handle goes in name[0] and the owning database's serial
    // in name[1].
    name[0] = id.handle();
    name[1] = id.database()->qvlSerial();
    return Acad::eOk;
}
