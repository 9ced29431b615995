// Runtime classes, the system registry and the dynamic linker.
#include "HostState.h"
#include "acrx.h"

AcRxClass::AcRxClass(const ACHAR* name, const AcRxClass* parent) : m_name(name), m_parent(parent) {}

// The walk starts at this, so a class counts as derived from itself. A null argument is false.
bool AcRxClass::isDerivedFrom(const AcRxClass* other) const
{
    if (!other)
        return false;
    for (const AcRxClass* c = this; c; c = c->m_parent)
        if (c == other)
            return true;
    return false;
}

// A function-local static, so every caller gets the same descriptor object.
AcRxClass* AcRxObject::desc()
{
    static AcRxClass s_desc(L"AcRxObject", nullptr);
    return &s_desc;
}

AcRxClass* AcRxObject::isA() const { return AcRxObject::desc(); }

QVL_DEFINE_MEMBERS(AcRxDynamicLinker, AcRxObject)
QVL_DEFINE_MEMBERS(AcRxDictionary, AcRxObject)

bool AcRxDynamicLinker::unlockApplication(void* appId) const
{
    // The request is recorded even for an application the host does not know; the result says only
    // whether the application is known.
    auto& st = qvlhost::detail::State();
    st.unlockAsked[appId] = true;
    return st.knownApps.count(appId) != 0;
}

bool AcRxDynamicLinker::registerAppMDIAware(void* appId) const
{
    auto& st = qvlhost::detail::State();
    st.mdiAsked[appId] = true;
    return st.knownApps.count(appId) != 0;
}

// Only the dynamic-linker key gives an object, always the same static linker; any other key, or
// null, gives null.
AcRxObject* AcRxDictionary::at(const ACHAR* key) const
{
    static AcRxDynamicLinker s_linker;
    if (key && std::wstring(key) == ACRX_DYNAMIC_LINKER)
        return &s_linker;
    return nullptr;
}

AcRxDictionary* acrxSysRegistry()
{
    static AcRxDictionary s_registry;
    return &s_registry;
}

namespace qvlhost
{
// Uses find rather than operator[], so asking about an application never inserts an entry; an
// application never passed to unlockApplication counts as not unlocked.
bool AppUnlocked(void* appId)
{
    auto& m = detail::State().unlockAsked;
    auto it = m.find(appId);
    return it != m.end() && it->second;
}

bool AppMdiAware(void* appId)
{
    auto& m = detail::State().mdiAsked;
    auto it = m.find(appId);
    return it != m.end() && it->second;
}
} // namespace qvlhost
