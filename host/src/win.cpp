// The two Windows calls: message boxes and debugger output, recorded.
#include "HostState.h"
#include "winstub.h"

namespace qvlhost
{
namespace detail
{
// Decodes UTF-8; every byte that does not start or continue a well-formed
// sequence becomes U+FFFD.
std::wstring Utf8ToWide(const char* text)
{
    std::wstring out;
    if (!text)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s)
    {
        unsigned char c = *s;
        int extra = 0;
        uint32_t cp = 0;
        uint32_t min = 0;
        // min is the smallest code point each length may encode; a smaller value decoded from a
        // longer sequence is overlong and rejected below.
        if (c < 0x80)
        {
            out.push_back(static_cast<wchar_t>(c));
            ++s;
            continue;
        }
        else if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = c & 0x1F;
            min = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = c & 0x0F;
            min = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = c & 0x07;
            min = 0x10000;
        }
        else
        {
            out.push_back(L'\xFFFD');
            ++s;
            continue;
        }
        // The loop stops at the first byte that is not a continuation byte. The terminating 0 is
        // such a byte, so a truncated sequence at the end never reads past the string.
        int i = 1;
        for (; i <= extra; ++i)
        {
            if ((s[i] & 0xC0) != 0x80)
                break;
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (i <= extra || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            out.push_back(L'\xFFFD');
            // On a truncated sequence, only the lead byte and the good continuation bytes are
            // skipped, so the byte that broke it is decoded again. For example, in E2 82 41, i
            // stops at 2, two bytes become one U+FFFD, and 41 is still read as 'A'. A complete but
            // invalid sequence is skipped whole.
            s += (i <= extra) ? i : extra + 1;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        s += extra + 1;
    }
    return out;
}
} // namespace detail
} // namespace qvlhost

// Records the call, with null texts stored as empty strings, and answers IDOK without showing
// anything.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type)
{
    qvlhost::detail::State().messageBoxes.push_back(
        {owner, text ? std::wstring(text) : std::wstring(), caption ? std::wstring(caption) : std::wstring(), type});
    return IDOK;
}

// Null text is ignored; otherwise the bytes are decoded as UTF-8 before being recorded, so both
// variants store wide strings.
void OutputDebugStringA(LPCSTR text)
{
    if (text)
        qvlhost::detail::State().debugOutput.push_back(qvlhost::detail::Utf8ToWide(text));
}

void OutputDebugStringW(LPCWSTR text)
{
    if (text)
        qvlhost::detail::State().debugOutput.push_back(text);
}

// The address of a function-local static serves as a non-null handle that is equal on every call.
HWND adsw_acadMainWnd()
{
    static int s_mainWindow;
    return &s_mainWindow;
}
