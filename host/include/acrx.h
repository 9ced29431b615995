// Stand-in host: runtime classes, application messages and the system
// registry with its dynamic linker.
#pragma once

#include <cstdint>

typedef wchar_t ACHAR;

namespace AcRx
{
// Messages the host sends a module's entry point. The host may send codes
// beyond these (newer releases add messages), so the type holds any int.
enum AppMsgCode : int
{
    kNullMsg = 0,
    kInitAppMsg = 1,
    kUnloadAppMsg = 2,
    kLoadDwgMsg = 3,
    kUnloadDwgMsg = 4,
    kInvkSubrMsg = 5,
    kCfgMsg = 6,
    kEndMsg = 7,
    kQuitMsg = 8,
    kSaveMsg = 9,
};

enum AppRetCode
{
    kRetOK = 0,
    kRetError = 3,
};
} // namespace AcRx

// Run-time class descriptor: a name and a parent, nothing more.
class AcRxClass
{
public:
    AcRxClass(const ACHAR* name, const AcRxClass* parent);
    const ACHAR* name() const { return m_name; }
    const AcRxClass* myParent() const { return m_parent; }
    bool isDerivedFrom(const AcRxClass* other) const; // true also for itself

private:
    const ACHAR* m_name;
    const AcRxClass* m_parent;
};

// Declares isA()/desc() for a class of the stand-in host.
#define QVL_DECLARE_MEMBERS(CLASS)                                                 \
public:                                                                            \
    static AcRxClass* desc();                                                      \
    AcRxClass* isA() const override;                                               \
    static CLASS* cast(const AcRxObject* p)                                        \
    {                                                                              \
        return (p && p->isKindOf(CLASS::desc())) ? (CLASS*)p : nullptr;            \
    }

// Defines them in one .cpp file.
#define QVL_DEFINE_MEMBERS(CLASS, PARENT)                                          \
    AcRxClass* CLASS::desc()                                                       \
    {                                                                              \
        static AcRxClass s_desc(L## #CLASS, PARENT::desc());                       \
        return &s_desc;                                                            \
    }                                                                              \
    AcRxClass* CLASS::isA() const { return CLASS::desc(); }

class AcRxObject
{
public:
    virtual ~AcRxObject() = default;
    static AcRxClass* desc();
    virtual AcRxClass* isA() const;
    bool isKindOf(const AcRxClass* cls) const { return isA()->isDerivedFrom(cls); }
};

// Applications loaded by the host. Both calls answer true for a known
// application id; the host records what was asked.
class AcRxDynamicLinker : public AcRxObject
{
    QVL_DECLARE_MEMBERS(AcRxDynamicLinker)
public:
    bool unlockApplication(void* appId) const;
    bool registerAppMDIAware(void* appId) const;
};

// The system registry: named service objects.
class AcRxDictionary : public AcRxObject
{
    QVL_DECLARE_MEMBERS(AcRxDictionary)
public:
    AcRxObject* at(const ACHAR* key) const; // null when unknown
};

#define ACRX_DYNAMIC_LINKER L"DynamicLinker"

AcRxDictionary* acrxSysRegistry();

// The form every plug-in module exports.
extern "C" typedef AcRx::AppRetCode (*AcRxEntryPointFn)(AcRx::AppMsgCode msg, void* appId);
