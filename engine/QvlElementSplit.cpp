// Element splitting and the division of an element into equally spaced
// points.
#include "QvlElementSplit.h"

#include <cmath>
#include <iterator>
#include <memory>

int SplitElement(const CQvlElement& element, std::list<double>& params, QvlElementList& pieces)
{
    if (params.empty())
        return kStatusEmpty;
    if (!element.m_curve)
    {
        // Nothing to cut: a point element has no parameters.
        params.clear();
        return kStatusEmpty;
    }

    const AcGeInterval interval = element.GetInterval();
    params.push_front(interval.lowerBound());
    params.push_back(interval.upperBound());
    // The bounds added before thinning keep both ends of the curve. Example: interval [0, 10],
    // epsilon 0.5, params {3, 9.8} sort to 0, 3, 9.8, 10; 9.8 lies within 0.5 of the last, so it
    // goes, giving pieces [0, 3] and [3, 10].
    SortAndThinParams(params, element.m_paramEpsilon);

    for (auto it = params.begin(), next = std::next(it); next != params.end(); it = next, ++next)
    {
        const std::vector<AcGePoint2d> ends{element.PointAt(*it), element.PointAt(*next)};
        // The unique_ptr holds the piece until push_back has succeeded, so a throwing push_back
        // destroys it rather than leaking it.
        std::unique_ptr<CQvlElement> piece(new CQvlElement(ends));
        pieces.push_back(piece.get());
        piece.release();
    }
    params.clear();
    return kStatusDone;
}

int SortAndThinParams(std::list<double>& params, double margin)
{
    if (params.empty())
        return kStatusEmpty;
    params.sort();

    const auto first = params.begin();
    auto kept = first;
    auto it = std::next(first);
    while (it != params.end())
    {
        // Written as a negated less-than so that a NaN difference counts as far apart and the
        // parameter is kept.
        if (!(*it - *kept < margin))
        {
            kept = it;
            ++it;
        }
        else if (std::next(it) != params.end())
        {
            // erase returns the following node, so `kept` stays the reference point for the next
            // comparison.
            it = params.erase(it);
        }
        else
        {
            // The last parameter is too close to the one kept before it: the
            // last stays, and so does the first.
            if (kept != first)
                params.erase(kept);
            // Here `it` was the last node, so this step ends the loop.
            ++it;
        }
    }
    return kStatusDone;
}

int CQvlElement::SplitAtOwnParams(QvlElementList& pieces)
{
    if (m_splitParams.empty())
        return kStatusEmpty;
    // A list copy, because SplitElement adds the bounds to it and empties it.
    std::list<double> params(m_splitParams.begin(), m_splitParams.end());
    int result = kStatusEmpty;
    if (m_curve)
        result = SplitElement(*this, params, pieces);
    m_splitParams.clear();
    return result;
}

int CQvlElement::DivideByLength(double step, std::list<AcGePoint2d>& points) const
{
    if (!m_curve)
        return kStatusDone;
    // Rounds to the nearest whole count: length 10 with step 3 gives n = 3 and an actual step of
    // about 3.33.
    double n = std::floor(m_length / step + 0.5);
    if (n < 1.0)
        n = 1.0;
    const double actualStep = m_length / n;
    std::set<double> params;
    SampleParams(actualStep, params);
    for (double t : params)
        points.push_back(PointAt(t));
    return kStatusDone;
}

int SplitAllElements(QvlElementList& elements)
{
    // Leaves every element, its place in the list and its split parameters as they are.
    return kStatusDone;
}
