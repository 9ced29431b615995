// The nine LISP functions. Every handler follows one frame: parse the
// arguments into groups of object ids, drop the empty groups, check their
// number, load an operation context from them, run one operation and answer
// LISP with the entity names it produced, or nil.

#include "QvlLispFunctions.h"

#include <memory>
#include <new>

#include <boost/format.hpp>

#include "QvlDrawingHelpers.h"
#include "QvlOperationContext.h"
#include "QvlOperations.h"
#include "winstub.h"

// Entry k matches FunctionCode k and entry k of g_lispFunctions.
std::wstring g_lispFunctionNames[kLispFunctionCount] = {
    L"qvl_trim_1", L"qvl_trim_2", L"qvl_trim_3", L"qvl_trim_4", L"qvl_trim_5",
    L"qvl_trim_6", L"qvl_sort_1", L"qvl_sel_2",  L"qvl_sel_3",
};

// Each name starts null here and is pointed at the matching string by BindLispFunctionNames.
QvlLispFunction g_lispFunctions[kLispFunctionCount] = {
    {nullptr, HandleTrim1}, {nullptr, HandleTrim2}, {nullptr, HandleTrim3},
    {nullptr, HandleTrim4}, {nullptr, HandleTrim5}, {nullptr, HandleTrim6},
    {nullptr, HandleSort1}, {nullptr, HandleSel2},  {nullptr, HandleSel3},
};

// Each name points into its wstring's buffer, which stays valid only while that string is left
// unchanged.
void BindLispFunctionNames()
{
    for (int k = 0; k < kLispFunctionCount; ++k)
        g_lispFunctions[k].m_name = g_lispFunctionNames[k].c_str();
}

namespace
{

// Defined after the name strings, so it runs after they are built.
struct LispFunctionNameBinder
{
    LispFunctionNameBinder() { BindLispFunctionNames(); }
} s_lispFunctionNameBinder;

enum FunctionCode
{
    kCodeTrim1 = 0,
    kCodeTrim2,
    kCodeTrim3,
    kCodeTrim4,
    kCodeTrim5,
    kCodeTrim6,
    kCodeSort1,
    kCodeSel2,
    kCodeSel3,
};

// Falls back to the string itself while the table entry is still null.
const wchar_t* FunctionName(int code)
{
    const wchar_t* name = g_lispFunctions[code].m_name;
    return name ? name : g_lispFunctionNames[code].c_str();
}

struct ReleaseChain
{
    // A null chain is accepted and ignored.
    void operator()(resbuf* chain) const
    {
        if (chain)
            acutRelRb(chain);
    }
};
using ChainPtr = std::unique_ptr<resbuf, ReleaseChain>;

// Builds an answer chain node by node; releases what it holds unless taken.
class ChainBuilder
{
public:
    // Appends one node of the given type that carries no value, such as RTLB or RTLE.
    void Bracket(int type) { Append(acutBuildList(type, 0)); }
    void Name(const AcDbObjectId& id)
    {
        ads_name name = {0, 0};
        acdbGetAdsName(name, id);
        Append(acutBuildList(RTENAME, name, 0));
    }
    // Hands over the whole chain; an empty builder yields null, and afterwards the builder holds
    // nothing.
    resbuf* Take() { m_tail = nullptr; return m_head.release(); }

private:
    // A null node stands for a failed allocation and becomes bad_alloc, which the handler guard
    // catches; the nodes appended so far are still released by m_head.
    void Append(resbuf* node)
    {
        if (!node)
            throw std::bad_alloc();
        if (m_tail)
            m_tail->rbnext = node;
        else
            m_head.reset(node);
        m_tail = node;
        // A node built by acutBuildList may itself be a chain, so the tail walks to its real end.
        while (m_tail->rbnext)
            m_tail = m_tail->rbnext;
    }

    ChainPtr m_head;
    resbuf* m_tail = nullptr;
};

bool HasNamedEntity(const QvlIdList& ids)
{
    for (const AcDbObjectId& id : ids)
        if (!id.isNull())
            return true;
    return false;
}

void AppendNames(ChainBuilder& chain, const QvlIdList& ids)
{
    for (const AcDbObjectId& id : ids)
        if (!id.isNull())
            chain.Name(id);
}

// Unknown argument types only go to the debugger output and are otherwise ignored.
void WriteDefaultRestypeLine(short restype)
{
    OutputDebugStringW((boost::wformat(L"\nDefault Restype: <%d>") % restype).str().c_str());
}

// RTLB opens a new group, RTLE ends it, and entity names inside a group become object ids. Names
// outside any group, or that fail to convert, are dropped, and nesting is not tracked. RTLB e1 e2
// RTLE RTLB e3 RTLE gives the groups [e1, e2] and [e3]. Reals are collected only when reals is
// given; otherwise they fall to the default branch.
int ParseArguments(const resbuf* args, std::list<double>* reals, QvlIdGroups& groups)
{
    bool inGroup = false;
    for (const resbuf* node = args; node; node = node->rbnext)
    {
        if (reals && node->restype == RTREAL)
        {
            reals->push_back(node->resval.rreal);
            continue;
        }
        switch (node->restype)
        {
        case RTLB:
            groups.emplace_back();
            inGroup = true;
            break;
        case RTLE:
            inGroup = false;
            break;
        case RTENAME:
            if (inGroup)
            {
                AcDbObjectId id;
                if (acdbGetObjectId(id, node->resval.rlname) == Acad::eOk)
                    groups.back().push_back(id);
            }
            break;
        default:
            WriteDefaultRestypeLine(node->restype);
            break;
        }
    }
    // Always reports done; a failure shows only as a missing id.
    return kStatusDone;
}

void DropEmptyGroups(QvlIdGroups& groups)
{
    // Empty groups, such as an outer bracket's RTLB that opens no names of its own, do not count
    // toward the number of groups.
    groups.remove_if([](const QvlIdList& group) { return group.empty(); });
}

int RefuseArgumentCount(int code)
{
    ShowErrorMessage(
        (boost::wformat(L"%s: Недопустимое количество входных параметров!") % FunctionName(code)).str());
    acedRetNil();
    return RTERROR;
}

// Hands the chain to LISP and releases it; nil when there is none.
int Answer(resbuf* chain)
{
    // The chain is owned here and released when this returns, whether or not it was handed to
    // LISP.
    ChainPtr owned(chain);
    if (!owned)
    {
        // A missing chain is answered with nil and RTERROR, also when the operation simply
        // produced nothing.
        acedRetNil();
        return RTERROR;
    }
    acedRetList(owned.get());
    return RTNORM;
}

enum class TrimOperation
{
    kTrim,  // TrimByAreas
    kSplit, // SplitAreasByLines
};

// The frame of the two-group functions.
int RunTwoGroupFrame(int code, resbuf* args, QvlTrimMode mode, QvlClosedKind kind, TrimOperation operation,
                     bool takesPercent)
{
    // A call without arguments returns RTERROR with no message and no nil answer.
    if (!args)
        return RTERROR;
    return GuardLispHandler(code, [&]() -> int {
        QvlIdGroups groups;
        double percent = 0.0;
        // The first real among the arguments is the percent; a call with no real is refused as a
        // wrong argument count.
        if (takesPercent)
        {
            std::list<double> reals;
            ParseIdGroupsAndReals(args, reals, groups);
            if (!SelectionPercent(reals, percent))
                return RefuseArgumentCount(code);
        }
        else
        {
            ParseIdGroups(args, groups);
        }
        DropEmptyGroups(groups);
        if (groups.size() != 2)
            return RefuseArgumentCount(code);

        QvlIdList output;
        {
            auto context = std::make_unique<CQvlOperationContext>(mode, kind);
            context->LoadSelections(groups.front(), groups.back());
            if (operation == TrimOperation::kTrim)
                TrimByAreas(*context, output, percent);
            else
                SplitAreasByLines(*context, output);
        }
        // Output holding only null ids is answered as nil.
        return Answer(HasNamedEntity(output) ? BuildEnameList(output) : nullptr);
    });
}

} // namespace

int ParseIdGroups(const resbuf* args, QvlIdGroups& groups)
{
    return ParseArguments(args, nullptr, groups);
}

int ParseIdGroupsAndReals(const resbuf* args, std::list<double>& reals, QvlIdGroups& groups)
{
    return ParseArguments(args, &reals, groups);
}

// A percent of exactly 0 is raised to kMinPercent; any other value is kept as given.
bool SelectionPercent(const std::list<double>& reals, double& percent)
{
    if (reals.empty())
        return false;
    percent = reals.front();
    if (percent == 0.0)
        percent = kMinPercent;
    return true;
}

resbuf* BuildEnameList(const QvlIdList& ids)
{
    ChainBuilder chain;
    AppendNames(chain, ids);
    return chain.Take();
}

// Builds ((outlines...) (holes...)), with the holes list only when some hole id is non-null. The
// result is null when no outline id is non-null.
resbuf* BuildOutlineHoleList(const QvlIdList& outlines, const QvlIdList& holes)
{
    if (!HasNamedEntity(outlines))
        return nullptr;
    ChainBuilder chain;
    chain.Bracket(RTLB);
    chain.Bracket(RTLB);
    AppendNames(chain, outlines);
    chain.Bracket(RTLE);
    if (HasNamedEntity(holes))
    {
        chain.Bracket(RTLB);
        AppendNames(chain, holes);
        chain.Bracket(RTLE);
    }
    chain.Bracket(RTLE);
    return chain.Take();
}

// Consecutive items of equal m_level go into one inner list inside an outer list: levels 0, 0, 1,
// 0 give ((a b) (c) (d)). Items with null ids are skipped without ending a group; with none left
// the result is null.
resbuf* BuildGroupedEnameList(const QvlPolygonItemList& items)
{
    ChainBuilder chain;
    bool first = true;
    int level = 0;
    for (const QvlPolygonItem& item : items)
    {
        if (item.m_id.isNull())
            continue;
        if (first)
        {
            chain.Bracket(RTLB);
            chain.Bracket(RTLB);
            first = false;
        }
        else if (item.m_level != level)
        {
            chain.Bracket(RTLE);
            chain.Bracket(RTLB);
        }
        level = item.m_level;
        chain.Name(item.m_id);
    }
    if (first)
        return nullptr;
    chain.Bracket(RTLE);
    chain.Bracket(RTLE);
    return chain.Take();
}

// Any exception from the body is swallowed. The error message and nil answer are then tried in
// their own try, so a failure there does not leave this function either; this path always returns
// RTERROR.
int GuardLispHandler(int code, const std::function<int()>& body)
{
    try
    {
        return body();
    }
    catch (...)
    {
    }
    try
    {
        ShowErrorMessage((boost::wformat(L"%s: Ошибка выполнения!") % FunctionName(code)).str());
        acedRetNil();
    }
    catch (...)
    {
    }
    return RTERROR;
}

int HandleTrim1(resbuf* args)
{
    if (!args)
        return RTERROR;
    return GuardLispHandler(kCodeTrim1, [&]() -> int {
        QvlIdGroups groups;
        ParseIdGroups(args, groups);
        DropEmptyGroups(groups);
        if (groups.size() != 1)
            return RefuseArgumentCount(kCodeTrim1);
        // An empty second group is added so that LoadSelections gets both of its selections.
        groups.emplace_back();

        QvlIdList outlines;
        QvlIdList holes;
        {
            auto context = std::make_unique<CQvlOperationContext>(kTrimNone, kClosedAsArea);
            context->LoadSelections(groups.front(), groups.back());
            UnionAreas(*context, outlines, holes);
        }
        return Answer(BuildOutlineHoleList(outlines, holes));
    });
}

int HandleTrim2(resbuf* args)
{
    return RunTwoGroupFrame(kCodeTrim2, args, kTrimEraseInside, kClosedAsArea, TrimOperation::kTrim, false);
}

int HandleTrim3(resbuf* args)
{
    return RunTwoGroupFrame(kCodeTrim3, args, kTrimKeepInside, kClosedAsArea, TrimOperation::kTrim, false);
}

int HandleTrim4(resbuf* args)
{
    return RunTwoGroupFrame(kCodeTrim4, args, kTrimNone, kClosedAsArea, TrimOperation::kSplit, false);
}

int HandleTrim5(resbuf* args)
{
    return RunTwoGroupFrame(kCodeTrim5, args, kTrimEraseInside, kClosedAsLine, TrimOperation::kTrim, false);
}

int HandleTrim6(resbuf* args)
{
    return RunTwoGroupFrame(kCodeTrim6, args, kTrimKeepInside, kClosedAsLine, TrimOperation::kTrim, false);
}

int HandleSort1(resbuf* args)
{
    if (!args)
        return RTERROR;
    return GuardLispHandler(kCodeSort1, [&]() -> int {
        QvlIdGroups groups;
        ParseIdGroups(args, groups);
        DropEmptyGroups(groups);
        if (groups.size() != 1)
            return RefuseArgumentCount(kCodeSort1);

        QvlPolygonItemList items;
        // The items are sorted by nesting and then answered grouped by level.
        LoadPolygonItems(groups.front(), items);
        SortByNesting(items);
        return Answer(BuildGroupedEnameList(items));
    });
}

int HandleSel2(resbuf* args)
{
    return RunTwoGroupFrame(kCodeSel2, args, kTrimEraseInside, kClosedAsArea, TrimOperation::kTrim, true);
}

int HandleSel3(resbuf* args)
{
    return RunTwoGroupFrame(kCodeSel3, args, kTrimKeepInside, kClosedAsArea, TrimOperation::kTrim, true);
}
