// The two Windows calls of the stand-in host and the runtime registry.
#include <gtest/gtest.h>

#include "host_fixture.h"

using namespace qvlhost;

// MessageBoxW shows nothing. It records owner, text, caption and type, and answers IDOK. Null text
// and caption are recorded as empty strings.
TEST_F(HostTest, MessageBoxesAreRecordedAndAnswerOk)
{
    EXPECT_EQ(MessageBoxW(adsw_acadMainWnd(), L"Error 402-36", L"Сообщение об ошибке", MB_OK | MB_ICONWARNING),
              IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, nullptr, nullptr, MB_OK), IDOK);
    ASSERT_EQ(MessageBoxes().size(), 2u);
    const MessageBoxRecord& r = MessageBoxes()[0];
    EXPECT_EQ(r.owner, adsw_acadMainWnd());
    EXPECT_EQ(r.text, L"Error 402-36");
    EXPECT_EQ(r.caption, L"Сообщение об ошибке");
    // MB_OK is 0 and MB_ICONWARNING is 0x30, so the recorded type is 0x30.
    EXPECT_EQ(r.type, 0x30u);
    EXPECT_EQ(MessageBoxes()[1].owner, nullptr);
    EXPECT_EQ(MessageBoxes()[1].text, L"");
}

TEST_F(HostTest, MainWindowIsOneFixedHandle)
{
    EXPECT_NE(adsw_acadMainWnd(), nullptr);
    // Repeated calls must give the same handle, so a recorded owner can be compared against it.
    EXPECT_EQ(adsw_acadMainWnd(), adsw_acadMainWnd());
}

// Each narrow call records one wide line. Each malformed sequence becomes a single U+FFFD and
// decoding goes on after it, so the following ASCII byte survives.
TEST_F(HostTest, NarrowDebugLinesAreDecodedAsUtf8)
{
    struct Case
    {
        const char* bytes;
        std::wstring text;
    };
    const Case cases[] = {
        {"\nErrorStatus: 180 ", L"\nErrorStatus: 180 "},
        {"", L""},
        {"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0", L"Ошибка"},
        {"\xE2\x82\xAC 1", L"\x20AC 1"},
        {"\xF0\x9F\x98\x80", L"\x1F600"},
        {"a\xFF" "b", L"a\xFFFD" "b"},           // never a lead byte
        {"a\x80" "b", L"a\xFFFD" "b"},           // stray continuation byte
        {"\xD0", L"\xFFFD"},                     // cut at the end
        {"\xE2\x82" "x", L"\xFFFD" "x"},         // cut before an ASCII byte
        {"\xC0\xAF", L"\xFFFD"},                 // overlong '/'
        {"\xED\xA0\x80", L"\xFFFD"},             // a surrogate
        {"\xF4\x90\x80\x80", L"\xFFFD"},         // past U+10FFFF
    };
    for (const Case& c : cases)
        OutputDebugStringA(c.bytes);
    // A null pointer adds no record, so the count equals the number of cases.
    OutputDebugStringA(nullptr); // nothing recorded
    ASSERT_EQ(DebugOutput().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(DebugOutput()[i], cases[i].text) << "case " << i;
}

TEST_F(HostTest, WideDebugLinesAreRecordedAsGivenInOrderWithNarrowOnes)
{
    OutputDebugStringW(L"\nDefault Restype: <5019>");
    OutputDebugStringA("\nErrorStatus: 180 ");
    // The wide call ignores null the same way. Narrow and wide lines share one record in call
    // order.
    OutputDebugStringW(nullptr);
    ASSERT_EQ(DebugOutput().size(), 2u);
    EXPECT_EQ(DebugOutput()[0], L"\nDefault Restype: <5019>");
    EXPECT_EQ(DebugOutput()[1], L"\nErrorStatus: 180 ");
}

TEST_F(HostTest, RegistryHasTheDynamicLinkerWhichRecordsWhatWasAsked)
{
    // Both an unknown name and a null name answer null.
    EXPECT_EQ(acrxSysRegistry()->at(L"Nothing"), nullptr);
    EXPECT_EQ(acrxSysRegistry()->at(nullptr), nullptr);
    AcRxObject* obj = acrxSysRegistry()->at(ACRX_DYNAMIC_LINKER);
    ASSERT_NE(obj, nullptr);
    auto* linker = AcRxDynamicLinker::cast(obj);
    ASSERT_NE(linker, nullptr);

    int appA = 0, appB = 0;
    // unlockApplication answers false for an id that is no loaded module, yet the host still
    // records the unlock. The unlock and MDI-aware records are kept separately per id, as appB
    // shows.
    EXPECT_FALSE(linker->unlockApplication(&appA)); // not a loaded module
    EXPECT_TRUE(AppUnlocked(&appA));
    EXPECT_FALSE(AppMdiAware(&appA));
    linker->registerAppMDIAware(&appB);
    EXPECT_TRUE(AppMdiAware(&appB));
    EXPECT_FALSE(AppUnlocked(&appB));
}
