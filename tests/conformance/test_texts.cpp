// The kit's reading of a text's encoding: modified UTF-8 or UTF-8 throughout passes, and a
// text that is neither is named with the byte where each reading breaks.
#include <gtest/gtest.h>

#include <string>

#include "texts.h"

namespace {

struct TextCase {
    const char *name;
    std::string bytes;
    const char *fault;  // nullptr: accepted; else a part of the fault's words
};

const TextCase CASES[] = {
    {"ascii", "node1", nullptr},
    {"empty", "", nullptr},
    {"two-byte", "n\xc3\xa9ud", nullptr},
    {"three-byte", "\xe2\x82\xac", nullptr},
    {"nul-as-c0-80", "a\xc0\x80" "b", nullptr},
    {"surrogate-pair", "\xed\xa0\xbd\xed\xb8\x80", nullptr},
    {"lone-surrogate", "\xed\xa0\xbd", nullptr},
    {"four-byte", "rsmctl\xf0\x9f\x98\x80", nullptr},
    {"highest-code-point", "\xf4\x8f\xbf\xbf", nullptr},
    {"stray-continuation", "a\x80", "byte 1 (0x80) is a continuation byte without its lead byte"},
    {"no-utf8-byte", "m\xff", "byte 1 (0xff) is a byte that no UTF-8 holds"},
    {"overlong-slash", "\xc0\xaf", "byte 0 (0xc0) is an overlong form"},
    {"overlong-three", "\xe0\x80\xaf", "overlong"},
    {"overlong-four", "\xf0\x80\x80\xaf", "as UTF-8, byte 0 (0xf0) is an overlong form"},
    {"beyond-unicode", "\xf4\x90\x80\x80", "beyond U+10FFFF"},
    {"cut-two-byte", "ab\xc3", "byte 2 (0xc3) is a lead byte without its continuation bytes"},
    {"cut-three-byte", "\xe2\x82", "lead byte without its continuation bytes"},
    {"lead-then-ascii", "\xe2" "ab", "lead byte without its continuation bytes"},
    // Each form alone is fine; mixed, the text is neither.
    {"mixed-forms", "\xc0\x80\xf0\x9f\x98\x80",
     "as modified UTF-8, byte 2 (0xf0) is a 4-byte sequence (modified UTF-8 writes a supplementary character as two "
     "3-byte surrogates); as UTF-8, byte 0 (0xc0) is an overlong form"},
};

TEST(TextEncoding, Table)
{
    for (const TextCase &c : CASES) {
        std::string fault = text_encoding_fault(c.bytes.data(), c.bytes.size());
        if (c.fault == nullptr) {
            EXPECT_EQ(fault, "") << c.name;
        } else {
            EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
            EXPECT_EQ(fault.rfind("neither modified UTF-8 nor UTF-8: ", 0), 0u) << c.name << ": " << fault;
        }
    }
}

} // namespace
