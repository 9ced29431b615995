// Fault hook: lets the tests make an engine stage throw at a fixed site, to
// check what each stage frees and passes on. The hook is null in the product
// and nothing but the tests sets it; with a null hook a site costs one test
// of a pointer.
#pragma once

enum class QvlFaultSite
{
    kGridConstruct,     // grid construction, after the translation, before the cells
    kGridBuild,         // grid build, before each entry is put in its bucket
    kGridCollectInCell, // each hit of a cell
    kGridQueryRadius,   // between the own cell and ring 1
    kGridCollectInRing, // each ring cell read, before its hits are appended
    kLayerBuild,        // each element entering the layered index
    kSearchPhase1,      // each candidate of a point element
    kSearchPhase2,      // each pair test
    kSearchPhase3,      // each intersection record
    kSearchSequence,    // between the steps of IntersectAndSplitElements
    kNetworkNumbering,  // each seed of the node numbering
    kNetworkEdges,      // each start record turned into an edge
    kNetworkPrune,      // each node a pruning pass starts from
    kTraceStep,         // each step of a boundary trace
    kSearchSplit,       // each element split in the last phase of the search, once its pieces are made
    kHullBuild,         // hull construction, once the hull is registered
    kGapCluster,        // gap closing, each seed whose cluster is gathered
    kHullCrossing,      // hull connection, each element met by a hull's box
    kHullBridge,        // hull connection, each bridge candidate
    kHullDirection,     // hull connection, each bridge end matched
    kCleanupCollapse,   // collapse of tiny elements, each point element before it is made
    kCleanupDuplicates, // duplicate removal, each element whose matches are sought
};

using QvlFaultHook = void (*)(QvlFaultSite site);
inline QvlFaultHook g_qvlFaultHook = nullptr;

inline void QvlFaultPoint(QvlFaultSite site)
{
    if (g_qvlFaultHook)
        g_qvlFaultHook(site);
}
