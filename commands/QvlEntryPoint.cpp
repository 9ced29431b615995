// The module's entry point: the host sends it the application messages.

#include <memory>

#include "QvlLispFunctions.h"
#include "acrx.h"
#include "adslisp.h"

namespace
{

AcRxDynamicLinker* DynamicLinker()
{
    AcRxDictionary* registry = acrxSysRegistry();
    if (!registry)
        return nullptr;
    return AcRxDynamicLinker::cast(registry->at(ACRX_DYNAMIC_LINKER));
}

void InitApplication(void* appId)
{
    if (AcRxDynamicLinker* linker = DynamicLinker())
        linker->unlockApplication(appId);
    if (AcRxDynamicLinker* linker = DynamicLinker())
        linker->registerAppMDIAware(appId);
}

// Registers the functions for the document just loaded, in table order, up
// to the first name the host refuses.
void RegisterFunctions()
{
    for (int code = 0; code < kLispFunctionCount; ++code)
    {
        if (acedDefun(g_lispFunctions[code].m_name, static_cast<short>(code)) != RTNORM)
            break;
    }
}

struct ReleaseArgs
{
    void operator()(resbuf* chain) const { acutRelRb(chain); }
};

void InvokeFunction()
{
    const int code = acedGetFunCode();
    if (code < 0 || code >= kLispFunctionCount)
    {
        acdbFail(L"Received nonexistent function code.");
        return;
    }
    // Released after the handler has returned. The handler's result is
    // not used.
    std::unique_ptr<resbuf, ReleaseArgs> args(acedGetArgs());
    g_lispFunctions[code].m_handler(args.get());
}

} // namespace

extern "C" __attribute__((visibility("default"))) AcRx::AppRetCode acrxEntryPoint(AcRx::AppMsgCode msg,
                                                                                   void* appId)
{
    // The handlers catch what their operations throw; this is the last line
    // that keeps anything from reaching the host.
    try
    {
        switch (msg)
        {
        case AcRx::kInitAppMsg:
            InitApplication(appId);
            break;
        case AcRx::kLoadDwgMsg:
            RegisterFunctions();
            break;
        case AcRx::kInvkSubrMsg:
            InvokeFunction();
            break;
        default:
            break;
        }
    }
    catch (...)
    {
    }
    return AcRx::kRetOK;
}
