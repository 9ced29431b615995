// The module's entry point through the loaded module: application init,
// registration of the nine functions per document, invocation by function
// code, and the messages that change nothing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qvl_e2e_fixture.h"

namespace
{

using qvlhost::LispValue;
using qvltest::AddRectangle;
using qvltest::Names;

// The position of each name in this list is the function code it is registered under, so the first
// k entries are what the registry should hold once the first k registrations have succeeded.
const std::vector<std::wstring> kFunctionNames = {L"qvl_trim_1", L"qvl_trim_2", L"qvl_trim_3",
                                                  L"qvl_trim_4", L"qvl_trim_5", L"qvl_trim_6",
                                                  L"qvl_sort_1", L"qvl_sel_2",  L"qvl_sel_3"};

// Pairs each of the first `count` names with its index as its code. For example, count 3 gives
// qvl_trim_1 as 0, qvl_trim_2 as 1 and qvl_trim_3 as 2. A count above nine would index past
// kFunctionNames.
std::vector<std::pair<std::wstring, short>> FirstFunctions(std::size_t count)
{
    std::vector<std::pair<std::wstring, short>> functions;
    for (std::size_t k = 0; k < count; ++k)
        functions.emplace_back(kFunctionNames[k], static_cast<short>(k));
    return functions;
}

class FrameTest : public qvltest::ModuleTest
{
};

TEST_F(FrameTest, StartRegistersTheNineFunctionsUnderCodesZeroToEight)
{
    // Nothing is sent here, so this checks the registry and the app flags exactly as the fixture's
    // setup of m_module left them.
    EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(9));
    EXPECT_TRUE(qvlhost::AppUnlocked(m_module.appId()));
    EXPECT_TRUE(qvlhost::AppMdiAware(m_module.appId()));
}

TEST_F(FrameTest, InitAsksTheDynamicLinkerAndRegistersNothing)
{
    // A second module, loaded by hand, so that the init and load-document messages can be sent one
    // at a time. The registry is cleared first, so whatever the fixture's module registered cannot
    // show up here.
    qvlhost::Module module;
    ASSERT_TRUE(module.Load(QVL_MODULE_PATH)) << module.error();
    qvlhost::ClearRegisteredFunctions();
    EXPECT_FALSE(qvlhost::AppUnlocked(module.appId()));
    EXPECT_FALSE(qvlhost::AppMdiAware(module.appId()));

    EXPECT_EQ(module.Send(AcRx::kInitAppMsg), AcRx::kRetOK);
    EXPECT_TRUE(qvlhost::AppUnlocked(module.appId()));
    EXPECT_TRUE(qvlhost::AppMdiAware(module.appId()));
    EXPECT_TRUE(qvlhost::RegisteredFunctions().empty());

    // Registration happens per document: it waits for the load-document message, and that message
    // registers all nine.
    EXPECT_EQ(module.Send(AcRx::kLoadDwgMsg), AcRx::kRetOK);
    EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(9));
}

TEST_F(FrameTest, RegistrationStopsAtTheFirstRefusedName)
{
    // The refused name is the first, a middle one and the last. Registration stops at the refused
    // name, so exactly `refused` names stay registered (0, 3 or 8), and the message still answers
    // OK.
    for (std::size_t refused : {0u, 3u, 8u})
    {
        SCOPED_TRACE(refused);
        qvlhost::ClearRegisteredFunctions();
        qvlhost::FaultRule rule;
        rule.kind = qvlhost::Fault::kRefuseDefun;
        rule.name = kFunctionNames[refused];
        qvlhost::InjectFault(rule);

        EXPECT_EQ(m_module.Send(AcRx::kLoadDwgMsg), AcRx::kRetOK);
        EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(refused));

        // The next document registers them all again.
        qvlhost::ClearFaults();
        qvlhost::ClearRegisteredFunctions();
        EXPECT_EQ(m_module.Send(AcRx::kLoadDwgMsg), AcRx::kRetOK);
        EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(9));
    }
}

TEST_F(FrameTest, OtherMessagesChangeNothingAndAnswerZero)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    // Every other message code answers OK. Unload messages are among them, and none of them
    // touches the registry.
    for (int msg : {0, 2, 4, 6, 7, 8, 9, 42, -1})
        EXPECT_EQ(m_module.Send(static_cast<AcRx::AppMsgCode>(msg)), AcRx::kRetOK) << msg;

    // Unload messages do not unregister anything: the functions still work.
    EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(9));
    EXPECT_EQ(Call(L"qvl_sort_1", {Names({a})}), LispValue::List({Names({a})}));
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
    EXPECT_TRUE(qvlhost::FailReports().empty());
}

TEST_F(FrameTest, ANonexistentFunctionCodeIsReportedAndRunsNothing)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    resbuf* args = qvlhost::BuildArgs({Names({a})});
    // These codes lie outside 0..8, including both ends of the short range. Records are cleared
    // for each code, so the fail report holds exactly the one line for that code.
    for (int code : {-1, 9, 10, 100, -32768, 32767})
    {
        SCOPED_TRACE(code);
        qvlhost::ClearRecords();
        EXPECT_EQ(m_module.Invoke(static_cast<short>(code), args), AcRx::kRetOK);
        EXPECT_EQ(qvlhost::FailReports(), std::vector<std::wstring>{L"Received nonexistent function code."});
        EXPECT_FALSE(qvlhost::AnswerSet());
        EXPECT_TRUE(qvlhost::MessageBoxes().empty());
        EXPECT_TRUE(qvlhost::DebugOutput().empty());
    }
    // The test built this argument chain and reused it for all six invokes, so the test releases
    // it after the last one.
    acutRelRb(args);
}

TEST_F(FrameTest, ACallWithoutArgumentsGetsNoAnswerAndNoMessage)
{
    // Each valid code, called with a null argument chain, sets no answer at all. This differs from
    // a refused argument count, which answers nil.
    for (short code = 0; code < 9; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(m_module.Invoke(code, nullptr), AcRx::kRetOK);
        EXPECT_FALSE(qvlhost::AnswerSet());
    }
    EXPECT_TRUE(qvlhost::MessageBoxes().empty());
    EXPECT_TRUE(qvlhost::DebugOutput().empty());
    EXPECT_TRUE(qvlhost::FailReports().empty());
}

TEST_F(FrameTest, ResultBuffersAreAllReleasedAfterManyCalls)
{
    const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
    const AcDbObjectId b = AddRectangle(0, 5, 2, 7);
    // The shapes are: one group, two groups, two groups with three atoms, a nested list with nil,
    // and no arguments. Three rounds over the nine functions make 135 calls.
    const std::vector<std::vector<LispValue>> calls = {
        {Names({a, b})},
        {Names({a}), Names({b})},
        {Names({a}), Names({b}), LispValue::Real(10.0), LispValue::Int(3), LispValue::String(L"x")},
        {LispValue::List({Names({a}), LispValue::List({})}), LispValue::Nil()},
        {},
    };
    for (int round = 0; round < 3; ++round)
        for (const std::wstring& name : kFunctionNames)
            for (const std::vector<LispValue>& args : calls)
                Call(name, args);
    EXPECT_EQ(LeakedResbufs(), 0);
}

// Every module of every host release is built from the same sources. The
// build names its modules: Quorvel19X64 ... Quorvel25X64 on x64, the one
// Quorvel19X86 on x86.
TEST(FrameModules, EveryReleaseModuleLoadsAndRegistersTheNineFunctions)
{
    std::vector<std::string> modules;
    std::istringstream names(QVL_MODULE_NAMES);
    // QVL_MODULE_NAMES is split on whitespace by stream extraction.
    for (std::string name; names >> name;)
        modules.push_back(name);
    const bool x86 = sizeof(void*) == 4;
    const std::string arch = x86 ? "X86" : "X64";
    // On x86 there must be one module and on x64 seven; a different count stops the test before
    // anything is loaded.
    ASSERT_EQ(modules.size(), x86 ? 1u : 7u) << QVL_MODULE_NAMES;
    qvlhost::NewDrawing();
    for (const std::string& name : modules)
    {
        SCOPED_TRACE(name);
        // The last three characters of each name must be the build's architecture.
        EXPECT_EQ(name.substr(name.size() - 3), arch);
        qvlhost::ClearRegisteredFunctions();
        qvlhost::Module module;
        const std::string path = std::string(QVL_MODULE_DIR) + "/" + name + ".so";
        ASSERT_TRUE(module.Load(path)) << module.error();
        // This module is started explicitly, and the registry was cleared just before, so the nine
        // names come from this module alone.
        module.Start();
        EXPECT_EQ(qvlhost::RegisteredFunctions(), FirstFunctions(9));
        EXPECT_TRUE(qvlhost::AppUnlocked(module.appId()));
        const AcDbObjectId a = AddRectangle(0, 0, 1, 1);
        ASSERT_TRUE(module.Call(L"qvl_sort_1", {Names({a})}));
        EXPECT_EQ(qvlhost::Answer(), LispValue::List({Names({a})}));
    }
}

} // namespace
