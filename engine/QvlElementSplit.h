// Element splitting: a line element cut at curve parameters into new line
// elements, one per stretch between neighbouring kept parameters.
//
// CQvlElement::SplitAtOwnParams and CQvlElement::DivideByLength are declared
// with the element (QvlElement.h) and defined in QvlElementSplit.cpp.
#pragma once

#include <list>

#include "QvlElement.h"

// Cuts `element` at `params` (parameters of its curve, consumed: the list is
// empty afterwards) and appends the pieces, from start to end, to the end of
// `pieces`. The bounds of the interval are added, then the list is sorted
// and thinned with the element's m_paramEpsilon; each pair of neighbouring
// parameters gives one new line element (new id). `element` itself is
// neither changed nor removed. kStatusEmpty for an empty parameter list,
// else kStatusDone (also when the one piece is the whole element).
int SplitElement(const CQvlElement& element, std::list<double>& params, QvlElementList& pieces);

// Sorts `params` ascending and drops parameters closer than `margin` to the
// previous kept one; one closer than `margin` to the last parameter is
// dropped in favour of the last; the first and the last always stay.
// kStatusEmpty for an empty list, else kStatusDone.
int SortAndThinParams(std::list<double>& params, double margin);

// The pass over a whole list that follows the intersection search: line and
// point elements (the only kinds there are) need nothing, so the list keeps
// its elements, their order and their split parameters. kStatusDone.
int SplitAllElements(QvlElementList& elements);
