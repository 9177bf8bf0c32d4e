// Text of either code page reaches JSON as UTF-8.
#include <gtest/gtest.h>

#include "common/text_encoding.h"

namespace znmr {
namespace {

// Gives byte strings to the UTF-8 check and to the conversion and compares both with a table. Text
// that is valid UTF-8 must come back unchanged. In other text each byte is read by itself as
// Windows-1252, even where some of the bytes would form a valid sequence.
struct EncodingCase {
    const char* what;
    std::string text;
    bool valid;
    std::string utf8; // what asUtf8 gives
};

TEST(TextEncoding, ValidUtf8StaysAndAnythingElseIsReadAsWindows1252) {
    // For example, 0xB0 cannot start a UTF-8 character, so "90\xB0" is invalid and the byte
    // becomes U+00B0, written C2 B0.
    const std::vector<EncodingCase> cases = {
        {"plain ASCII", "T90 (ninety)", true, "T90 (ninety)"},
        {"UTF-8 degree sign", "90\xC2\xB0", true, "90\xC2\xB0"},
        {"byte-order mark", "\xEF\xBB\xBFstart", true, "\xEF\xBB\xBFstart"},
        {"four-byte character", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
        {"Windows-1252 degree sign", "90\xB0", false, "90\xC2\xB0"},
        {"Latin-1 letters", "R\xE9sum\xE9", false, "R\xC3\xA9sum\xC3\xA9"},
        {"euro sign and quotes of 0x80 to 0x9F", "\x80 \x93x\x94", false,
         "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"a byte 1252 leaves undefined", "\x81", false, "\xC2\x81"},
        {"cut-off sequence at the end", "ab\xC2", false, "ab\xC3\x82"},
        {"overlong slash", "\xC0\xAF", false, "\xC3\x80\xC2\xAF"},
        {"surrogate", "\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
        {"beyond Unicode", "\xF4\x90\x80\x80", false, "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isValidUtf8(c.text), c.valid);
        EXPECT_EQ(asUtf8(c.text), c.utf8);
        // The result is valid UTF-8 itself, so converting it a second time changes nothing.
        EXPECT_TRUE(isValidUtf8(asUtf8(c.text)));
    }
}

} // namespace
} // namespace znmr
