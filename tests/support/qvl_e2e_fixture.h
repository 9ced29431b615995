// Shared fixture of the end-to-end tests: a new drawing and the plug-in
// module loaded with dlopen and started as the host starts it (init, then
// document load); calls go through the module's entry point.
#pragma once

#include "qvl_drawing_fixture.h"

namespace qvltest
{

class ModuleTest : public DrawingTest
{
protected:
    void SetUp() override
    {
        DrawingTest::SetUp();
        qvlhost::ClearRegisteredFunctions();
        ASSERT_TRUE(m_module.Load(QVL_MODULE_PATH)) << m_module.error();
        m_module.Start();
        qvlhost::ClearRecords();
        m_resbufsAtStart = qvlhost::LiveResbufCount();
    }

    void TearDown() override
    {
        EXPECT_EQ(LeakedResbufs(), 0) << "result buffers leaked";
        DrawingTest::TearDown();
        m_module.Unload();
    }

    // Calls a registered LISP function and returns its answer (nil also when
    // it set none: tell the two apart with qvlhost::AnswerSet()).
    LispValue Call(const std::wstring& name, const std::vector<LispValue>& args)
    {
        EXPECT_TRUE(m_module.Call(name, args)) << std::string(name.begin(), name.end()) << " is not registered";
        return qvlhost::Answer();
    }

    // Result-buffer nodes handed out since SetUp and not released (the
    // host keeps its copy of an answer apart from these).
    long LeakedResbufs() const { return qvlhost::LiveResbufCount() - m_resbufsAtStart; }

    qvlhost::Module m_module;
    long m_resbufsAtStart = 0;
};

} // namespace qvltest
