// Makes an engine stage throw at a chosen site (through g_qvlFaultHook) and
// reads the debugger output the stage wrote.
#pragma once

#include <new>
#include <string>
#include <vector>

#include "QvlFaultHook.h"
#include "qvl_host.h"

namespace qvltest
{

enum class FaultKind
{
    kNone,
    kBadAlloc, // std::bad_alloc, as for an exhausted heap
    kInt,      // an integer (kStatusAbort or any other)
};

// What to throw, where and when: at the `after`-th passage (0 = the first)
// of `site`. Each site passage is counted whether or not it throws.
struct FaultPlan
{
    QvlFaultSite site = QvlFaultSite::kGridConstruct;
    int after = 0;
    FaultKind kind = FaultKind::kNone;
    int value = 0;
};

inline FaultPlan& CurrentPlan()
{
    static FaultPlan plan;
    return plan;
}

inline int& SitePassages()
{
    static int passages = 0;
    return passages;
}

inline void FaultHook(QvlFaultSite site)
{
    const FaultPlan& plan = CurrentPlan();
    if (site != plan.site || plan.kind == FaultKind::kNone)
        return;
    if (SitePassages()++ != plan.after)
        return;
    if (plan.kind == FaultKind::kBadAlloc)
        throw std::bad_alloc();
    throw plan.value;
}

// Installs the plan for its lifetime; the hook is null again afterwards.
class ScopedFault
{
public:
    explicit ScopedFault(const FaultPlan& plan)
    {
        CurrentPlan() = plan;
        SitePassages() = 0;
        g_qvlFaultHook = &FaultHook;
    }
    ~ScopedFault()
    {
        g_qvlFaultHook = nullptr;
        CurrentPlan() = FaultPlan();
    }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
    int Passages() const { return SitePassages(); }
};

// The debugger lines written since the last ClearRecords().
inline std::vector<std::wstring> DebugLines()
{
    return qvlhost::DebugOutput();
}

inline int CountLines(const std::wstring& text)
{
    int n = 0;
    for (const std::wstring& line : qvlhost::DebugOutput())
        if (line == text)
            ++n;
    return n;
}

} // namespace qvltest
