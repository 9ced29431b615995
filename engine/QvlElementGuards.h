// Guards of element lists that a stage holds for the length of one call, so
// that an exception leaving the call neither leaks nor loses elements.
#pragma once

#include "QvlCleanup.h"
#include "QvlElement.h"

// Elements the call made and still owns: whatever is left in `list` when the
// guard goes (by a return or an exception) is destroyed. Elements handed on
// are spliced out of `list` first.
struct QvlOwnedElements
{
    QvlOwnedElements() = default;
    ~QvlOwnedElements() { DeleteAllElements(list); }
    QvlOwnedElements(const QvlOwnedElements&) = delete;
    QvlOwnedElements& operator=(const QvlOwnedElements&) = delete;

    QvlElementList list;
};

// Elements set aside from the caller's list: whatever is left in `list` goes
// back to the end of the caller's list when the guard goes, by a return or
// an exception, so nothing of the caller's is lost.
struct QvlElementsAside
{
    explicit QvlElementsAside(QvlElementList& home) : home(home) {}
    ~QvlElementsAside() { home.splice(home.end(), list); }
    QvlElementsAside(const QvlElementsAside&) = delete;
    QvlElementsAside& operator=(const QvlElementsAside&) = delete;

    QvlElementList& home;
    QvlElementList list;
};
