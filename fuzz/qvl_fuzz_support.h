// Shared by the fuzz targets: the checks of the robustness tests
// (qvl_robust_checks.h) run outside a test program, and a failed check ends
// the run as a finding.
//
// The checks report through GoogleTest's assertions. Outside a running test
// those still reach the event listeners; the listener below notes every
// failure, and EndInput prints the input in readable form and aborts, which
// libFuzzer records as a crash with its input.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QvlConvexHull.h"
#include "qvl_robust_checks.h"

namespace qvlfuzz
{

class FailureTrap : public ::testing::EmptyTestEventListener
{
public:
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (!result.failed())
            return;
        failed = true;
        std::fprintf(stderr, "CHECK FAILED %s:%d\n%s\n", result.file_name() ? result.file_name() : "?",
                     result.line_number(), result.message());
    }
    bool failed = false;
};

inline FailureTrap& Trap()
{
    static FailureTrap* trap = [] {
        auto* t = new FailureTrap;
        ::testing::UnitTest::GetInstance()->listeners().Append(t); // owned by GoogleTest
        return t;
    }();
    return *trap;
}

// Ends one input: a failed check prints `input` and aborts. Otherwise the
// drawing, the host's records of its objects and the call records are
// dropped, so that an input that leaks nothing ends with as many frees as
// allocations (libFuzzer looks for leaks only after an input that allocated
// more than it freed).
inline void EndInput(const std::string& input)
{
    if (Trap().failed)
    {
        std::fprintf(stderr, "INPUT\n%s\n", input.c_str());
        std::fflush(stderr);
        std::abort();
    }
    qvlhost::ForgetDrawings();
    qvlhost::ClearRecords();
}

// The loaded module's own hull registry (the module links the engine: its
// globals are its own); null for a module that links no gap closing.
inline const QvlHullRegistry* ModuleHullRegistry()
{
    static const QvlHullRegistry* registry = [] {
        void* handle = dlopen(QVL_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        void* symbol = handle ? dlsym(handle, "g_hullRegistry") : nullptr;
        if (handle)
            dlclose(handle); // only the reference just taken
        if (!symbol)
        {
            // Only a module that links no gap closing lacks it.
            std::fprintf(stderr, "note: the module has no hull registry; it is not checked\n");
            return static_cast<const QvlHullRegistry*>(nullptr);
        }
        return static_cast<const QvlHullRegistry*>(symbol);
    }();
    return registry;
}

// What must hold between calls of the module besides the call's own checks:
// the gap closing of a split leaves no hull in the registry.
inline void ExpectModuleStateSound(const std::string& label)
{
    const QvlHullRegistry* registry = ModuleHullRegistry();
    if (registry && !registry->empty())
        ADD_FAILURE() << label << ": " << registry->size() << " hulls left in the registry";
}

// The plug-in module, loaded and started once for the whole run as the host
// does (init, then document load). It stays loaded: its coverage counters
// must live as long as the fuzzer.
inline qvlhost::Module& LoadedModule()
{
    static qvlhost::Module* module = [] {
        Trap();
        qvlhost::ClearFaults();
        qvlhost::NewDrawing();
        qvlhost::ClearRegisteredFunctions();
        auto* m = new qvlhost::Module;
        if (!m->Load(QVL_MODULE_PATH))
        {
            std::fprintf(stderr, "cannot load %s: %s\n", QVL_MODULE_PATH, m->error().c_str());
            std::abort();
        }
        m->Start();
        ModuleHullRegistry();
        if (qvlhost::RegisteredFunctions().size() != qvlrobust::Functions().size())
        {
            std::fprintf(stderr, "the module registered %zu functions\n", qvlhost::RegisteredFunctions().size());
            std::abort();
        }
        return m;
    }();
    return *module;
}

// A fresh drawing for the next input, records cleared.
inline void NewInput()
{
    LoadedModule();
    Trap().failed = false;
    qvlhost::ClearFaults();
    qvlhost::ForgetDrawings(); // handles from 1 again: the same input gives the same drawing
    qvlhost::NewDrawing();
    qvlhost::ClearRecords();
}

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_pos >= m_size; }
    uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    uint16_t Word()
    {
        const uint16_t lo = Byte();
        return static_cast<uint16_t>(lo | (Byte() << 8));
    }
    double Raw()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits |= static_cast<uint64_t>(Byte()) << (8 * i);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

private:
    const uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

} // namespace qvlfuzz
