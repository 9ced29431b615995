// The nine LISP functions: their table, their handlers, the parsing of their
// arguments and the lists they answer with.
#pragma once

#include <functional>
#include <list>
#include <string>

#include "QvlItems.h"
#include "adslisp.h"

// A handler takes the argument chain (possibly null) and returns RTNORM when
// it answered LISP with a list, RTERROR otherwise.
using QvlLispHandler = int (*)(resbuf* args);

struct QvlLispFunction
{
    const ACHAR* m_name;    // points into g_lispFunctionNames, set at load
    QvlLispHandler m_handler;
};

constexpr int kLispFunctionCount = 9;

// Percentage the selection functions use when they are given 0.0.
constexpr double kMinPercent = 1e-6;

// In function-code order.
extern QvlLispFunction g_lispFunctions[kLispFunctionCount];
extern std::wstring g_lispFunctionNames[kLispFunctionCount];

// Points each table entry's name at its string; run once at load.
void BindLispFunctionNames();

int HandleTrim1(resbuf* args); // qvl_trim_1: union
int HandleTrim2(resbuf* args); // qvl_trim_2: erase inside the cutters
int HandleTrim3(resbuf* args); // qvl_trim_3: keep inside the cutters
int HandleTrim4(resbuf* args); // qvl_trim_4: split along linework
int HandleTrim5(resbuf* args); // qvl_trim_5: as qvl_trim_2, closed polylines as lines
int HandleTrim6(resbuf* args); // qvl_trim_6: as qvl_trim_3, closed polylines as lines
int HandleSort1(resbuf* args); // qvl_sort_1: nesting sort
int HandleSel2(resbuf* args);  // qvl_sel_2: erase inside by percentage
int HandleSel3(resbuf* args);  // qvl_sel_3: keep inside by percentage

// Appends one group per opening bracket; entity names inside a group go to
// the group opened last. Other value types write a debugger line.
int ParseIdGroups(const resbuf* args, QvlIdGroups& groups);
// As ParseIdGroups, and collects every real, inside a group or not.
int ParseIdGroupsAndReals(const resbuf* args, std::list<double>& reals, QvlIdGroups& groups);

// The percentage of a selection call: the first real, 0.0 replaced by
// kMinPercent. False when no real was given.
bool SelectionPercent(const std::list<double>& reals, double& percent);

// Answer chains, owned by the caller (release with acutRelRb). Null ids are
// left out; a chain that would name nothing is null.
// (name ...)
resbuf* BuildEnameList(const QvlIdList& ids);
// ((outline ...)) or ((outline ...) (hole ...))
resbuf* BuildOutlineHoleList(const QvlIdList& outlines, const QvlIdList& holes);
// ((name ...) (name ...) ...): one sub-list per run of equal m_level.
resbuf* BuildGroupedEnameList(const QvlPolygonItemList& items);

// Runs a handler's body so that nothing it throws leaves the handler: the
// user is told which function failed, LISP gets nil and RTERROR is returned.
int GuardLispHandler(int code, const std::function<int()>& body);
