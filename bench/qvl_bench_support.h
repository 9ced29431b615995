// Shared by the engine benchmarks: a peak-heap counter and the random
// segments input. The counter replaces the global allocation functions, so
// this header goes into exactly one source file of a benchmark program.
#pragma once

#include <malloc.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "QvlElement.h"

namespace
{

// Heap counting; single-threaded, on only around the measured stage of the
// heap benchmark.
bool g_countHeap = false;
long long g_liveBytes = 0;
long long g_peakBytes = 0;

void* Allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (g_countHeap)
    {
        g_liveBytes += static_cast<long long>(malloc_usable_size(p));
        if (g_liveBytes > g_peakBytes)
            g_peakBytes = g_liveBytes;
    }
    return p;
}

void Release(void* p)
{
    if (!p)
        return;
    if (g_countHeap)
        g_liveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    Release(p);
}
void operator delete[](void* p) noexcept
{
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    Release(p);
}

namespace
{

struct Segment
{
    AcGePoint2d start, end;
};

std::vector<Segment> RandomSegments(std::size_t n)
{
    std::mt19937_64 rng(20240607);
    const double side = std::sqrt(static_cast<double>(n));
    std::uniform_real_distribution<double> position(0.0, side);
    std::uniform_real_distribution<double> length(0.5, 1.5);
    std::uniform_real_distribution<double> angle(0.0, 2.0 * M_PI);
    std::vector<Segment> segments;
    segments.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const AcGePoint2d start(position(rng), position(rng));
        const double l = length(rng);
        const double a = angle(rng);
        segments.push_back({start, AcGePoint2d(start.x + l * std::cos(a), start.y + l * std::sin(a))});
    }
    return segments;
}

QvlElementList MakeElements(const std::vector<Segment>& segments)
{
    QvlElementList elements;
    for (const Segment& s : segments)
        elements.push_back(CQvlElement::ConstructFromPoints({s.start, s.end}));
    return elements;
}

} // namespace
