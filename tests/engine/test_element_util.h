// Small helpers shared by the element, splitting and clean-up tests.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "QvlCleanup.h"
#include "QvlElement.h"
#include "qvl_host.h"

namespace qvltest
{

inline CQvlElement* Line(double x1, double y1, double x2, double y2)
{
    // Returns a new element that the caller owns and must delete; the tests wrap it in unique_ptr
    // or OwnedList.
    return new CQvlElement(std::vector<AcGePoint2d>{AcGePoint2d(x1, y1), AcGePoint2d(x2, y2)});
}

inline CQvlElement* Point(double x, double y)
{
    // Uses the single-point constructor, so the element has the point type and m_curve stays null.
    return new CQvlElement(AcGePoint2d(x, y));
}

// An element list that destroys what it still holds.
struct OwnedList
{
    OwnedList() = default;
    // Takes ownership of the raw pointers passed in.
    OwnedList(std::initializer_list<CQvlElement*> elements) : list(elements) {}
    ~OwnedList() { DeleteAllElements(list); }
    // Copying is disabled so that two lists never delete the same elements.
    OwnedList(const OwnedList&) = delete;
    OwnedList& operator=(const OwnedList&) = delete;

    QvlElementList list;

    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (const CQvlElement* e : list)
            ids.push_back(e->m_id);
        return ids;
    }
    // Walks i steps from the front in linear time; i must not exceed the list size.
    QvlElementList::iterator At(std::size_t i)
    {
        auto it = list.begin();
        std::advance(it, i);
        return it;
    }
};

// Debugger lines written since construction.
class DebugCapture
{
public:
    // Records how many lines already exist, so that Lines returns only those written afterwards.
    DebugCapture() : m_start(qvlhost::DebugOutput().size()) {}
    std::vector<std::wstring> Lines() const
    {
        const auto& all = qvlhost::DebugOutput();
        // The debug output must not shrink below m_start, or this iterator offset would pass the
        // end.
        return std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(m_start), all.end());
    }

private:
    std::size_t m_start;
};

// Makes the clean-up step `step` of `operation` throw `code`; undone at the
// end of the scope.
class CleanupThrowAt
{
public:
    // The settings live in static members, so only one instance can be active. A second instance
    // overwrites the first's settings, and either destructor clears the hook for both.
    CleanupThrowAt(const char* operation, std::size_t step, int code)
    {
        s_operation = operation;
        s_step = step;
        s_code = code;
        g_cleanupStepHook = &Hook;
    }
    ~CleanupThrowAt() { g_cleanupStepHook = nullptr; }
    CleanupThrowAt(const CleanupThrowAt&) = delete;
    CleanupThrowAt& operator=(const CleanupThrowAt&) = delete;

private:
    static void Hook(const char* operation, std::size_t step)
    {
        // Throws only when both the operation name and the step match; every other step runs
        // normally.
        if (std::strcmp(operation, s_operation) == 0 && step == s_step)
            throw s_code;
    }
    // Until an instance is constructed, the hook is not installed, so these defaults are never
    // compared.
    static inline const char* s_operation = "";
    static inline std::size_t s_step = 0;
    static inline int s_code = 0;
};

} // namespace qvltest
