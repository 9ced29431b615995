// The module driver end to end: a small test module is loaded with dlopen,
// started, called by name and by code, and unloaded; its answers and what
// it showed are read back from the host.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "host_fixture.h"

using namespace qvlhost;
using LV = LispValue;

namespace
{
class ModuleTest : public HostTest
{
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        ClearRegisteredFunctions();
        ASSERT_TRUE(module.Load(QVL_FAKE_MODULE_PATH)) << module.error();
    }
    void TearDown() override
    {
        module.Unload();
        ClearRegisteredFunctions();
        HostTest::TearDown();
    }
    Module module;
};

std::string PathOfHostLibrary()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&LiveResbufCount), &info);
    return info.dli_fname ? info.dli_fname : "";
}
} // namespace

TEST(ModuleLoad, FailsWithAReasonAndLoadsNothing)
{
    Module m;
    EXPECT_FALSE(m.Load("/nonexistent/Quorvel.so"));
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.error().empty());

    // A shared library without the entry point.
    const std::string host = PathOfHostLibrary();
    ASSERT_FALSE(host.empty());
    EXPECT_FALSE(m.Load(host));
    EXPECT_FALSE(m.loaded());
    EXPECT_NE(m.error().find("acrxEntryPoint"), std::string::npos);

    // Nothing to send to.
    EXPECT_EQ(m.Send(AcRx::kInitAppMsg), AcRx::kRetError);
    EXPECT_EQ(m.Invoke(0, nullptr), AcRx::kRetError);
    EXPECT_FALSE(AnswerSet());
    m.Unload(); // harmless
}

TEST_F(ModuleTest, StartAsksTheLinkerAndRegistersTheFunctionsInOrder)
{
    EXPECT_TRUE(module.loaded());
    EXPECT_TRUE(module.error().empty());
    Module second;
    EXPECT_TRUE(RegisteredFunctions().empty()); // loading sends nothing
    EXPECT_FALSE(AppUnlocked(module.appId()));

    module.Start();
    EXPECT_TRUE(AppUnlocked(module.appId()));
    EXPECT_TRUE(AppMdiAware(module.appId()));
    EXPECT_FALSE(AppUnlocked(second.appId()));
    using F = std::vector<std::pair<std::wstring, short>>;
    EXPECT_EQ(RegisteredFunctions(),
              (F{{L"fake_echo", 0}, {L"fake_names", 1}, {L"fake_erase", 2}, {L"fake_warn", 3}}));

    // A second load of the same object is refused.
    EXPECT_FALSE(module.Load(QVL_FAKE_MODULE_PATH));
    EXPECT_TRUE(module.loaded());
}

TEST_F(ModuleTest, ARefusedNameStopsTheModulesRegistration)
{
    InjectFault(FaultRule(Fault::kRefuseDefun, 0, -1, 0, L"fake_erase"));
    module.Start();
    using F = std::vector<std::pair<std::wstring, short>>;
    EXPECT_EQ(RegisteredFunctions(), (F{{L"fake_echo", 0}, {L"fake_names", 1}}));
    EXPECT_FALSE(module.Call(L"fake_erase", {}));
}

TEST_F(ModuleTest, CallPassesACopyOfTheArgumentsAndReadsTheAnswer)
{
    module.Start();
    AcDbObjectId a = AddSquare();
    const std::vector<LV> args = {LV::List({LV::Ename(a), LV::Real(25.0)}), LV::String(L"ключ"), LV::Int(3)};
    ASSERT_TRUE(module.Call(L"FAKE_ECHO", args)); // LISP names ignore case
    EXPECT_TRUE(AnswerSet());
    EXPECT_EQ(Answer(), LV::List(args));
    // The module released the argument copy it was given.
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);

    // No arguments at all: a null chain.
    ASSERT_TRUE(module.Call(L"fake_echo", {}));
    EXPECT_EQ(Answer(), LV::Nil());

    EXPECT_FALSE(module.Call(L"no_such_function", {}));
}

TEST_F(ModuleTest, InvokeClearsThePreviousAnswerAndReportsUnknownCodes)
{
    module.Start();
    resbuf* args = BuildArgs({LV::Int(1)});
    EXPECT_EQ(module.Invoke(0, args), AcRx::kRetOK);
    acutRelRb(args);
    EXPECT_TRUE(AnswerSet());

    EXPECT_EQ(module.Invoke(17, nullptr), AcRx::kRetOK);
    EXPECT_FALSE(AnswerSet());
    EXPECT_EQ(AnswerChain(), nullptr);
    ASSERT_EQ(FailReports().size(), 1u);
    EXPECT_EQ(FailReports()[0], L"fake: unknown function code");

    // The call is over: no code and no arguments are left behind.
    EXPECT_EQ(acedGetFunCode(), RTERROR);
    EXPECT_EQ(acedGetArgs(), nullptr);
}

TEST_F(ModuleTest, TheModuleReadsAndChangesTheWorkingDrawing)
{
    module.Start();
    AcDbObjectId a = AddSquare();
    AcDbObjectId b = AddSquare(2, 0);
    ASSERT_TRUE(module.Call(L"fake_names", {}));
    EXPECT_EQ(Answer(), LV::List({LV::Ename(a), LV::Ename(b)}));

    // Names of another drawing and unknown names are skipped by the module's
    // conversion; the known one is erased.
    ASSERT_TRUE(module.Call(L"fake_erase", {LV::EnameHandle(123456789), LV::Ename(a)}));
    EXPECT_EQ(Answer(), LV::True());
    EXPECT_TRUE(a.isErased());
    EXPECT_FALSE(b.isErased());
    ASSERT_TRUE(module.Call(L"fake_names", {}));
    EXPECT_EQ(Answer(), LV::List({LV::Ename(b)}));

    // After a new drawing, the old names name nothing.
    db = NewDrawing();
    ASSERT_TRUE(module.Call(L"fake_erase", {LV::Ename(b)}));
    EXPECT_TRUE(!b.isValid());
    ASSERT_TRUE(module.Call(L"fake_names", {}));
    EXPECT_EQ(Answer(), LV::Nil());
}

TEST_F(ModuleTest, MessageBoxesAndDebugLinesOfTheModuleAreRecorded)
{
    module.Start();
    ASSERT_TRUE(module.Call(L"fake_warn", {}));
    ASSERT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].owner, adsw_acadMainWnd());
    EXPECT_EQ(MessageBoxes()[0].text, L"Ошибка 1");
    EXPECT_EQ(MessageBoxes()[0].caption, L"Сообщение об ошибке");
    EXPECT_EQ(MessageBoxes()[0].type, MB_OK | MB_ICONWARNING);
    ASSERT_EQ(DebugOutput().size(), 2u);
    EXPECT_EQ(DebugOutput()[0], L"\nнарочно: 1");
    EXPECT_EQ(DebugOutput()[1], L"\nwide");
    EXPECT_EQ(Answer(), LV::Nil());
}

TEST_F(ModuleTest, UnloadSendsTheMessageAndForgetsTheModule)
{
    module.Start();
    module.Unload();
    EXPECT_FALSE(module.loaded());
    ASSERT_EQ(DebugOutput().size(), 1u);
    EXPECT_EQ(DebugOutput()[0], L"fake: unloaded");
    // Functions stay registered; calling one reaches no module.
    EXPECT_FALSE(RegisteredFunctions().empty());
    EXPECT_TRUE(module.Call(L"fake_echo", {LV::Int(1)}));
    EXPECT_FALSE(AnswerSet());
    EXPECT_EQ(LiveResbufCount(), resbufsBefore);

    // It can be loaded again.
    ASSERT_TRUE(module.Load(QVL_FAKE_MODULE_PATH)) << module.error();
    module.Start();
    ASSERT_TRUE(module.Call(L"fake_echo", {LV::Int(1)}));
    EXPECT_EQ(Answer(), LV::List({LV::Int(1)}));
}
