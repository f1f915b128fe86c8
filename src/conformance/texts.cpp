#include "texts.h"

#include <cstdio>

namespace {

constexpr size_t VALID = static_cast<size_t>(-1);

bool continuation(unsigned char b)
{
    return (b & 0xc0) == 0x80;
}

// The offset of the first byte where the text stops being of the form (modified UTF-8 or
// plain UTF-8), with why; VALID when it is that form throughout.
size_t first_fault(const unsigned char *s, size_t n, bool modified, const char *&why)
{
    for (size_t i = 0; i < n;) {
        unsigned char b = s[i];
        size_t length;
        unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
        if (b < 0x80) {
            i++;
            continue;
        } else if (b < 0xc0) {
            why = "a continuation byte without its lead byte";
            return i;
        } else if (b == 0xc0 && modified && i + 1 < n && s[i + 1] == 0x80) {
            i += 2;  // U+0000
            continue;
        } else if (b < 0xc2) {
            why = modified ? "an overlong form (only C0 80, for U+0000, is allowed)" : "an overlong form";
            return i;
        } else if (b < 0xe0) {
            length = 2;
        } else if (b < 0xf0) {
            length = 3;
            if (b == 0xe0) {
                low = 0xa0;
            } else if (b == 0xed && !modified) {
                high = 0x9f;  // surrogates are modified UTF-8's, not UTF-8's
            }
        } else if (b < 0xf5 && !modified) {
            length = 4;
            if (b == 0xf0) {
                low = 0x90;
            } else if (b == 0xf4) {
                high = 0x8f;
            }
        } else {
            why = b < 0xf5 ? "a 4-byte sequence (modified UTF-8 writes a supplementary character as two 3-byte "
                             "surrogates)"
                           : "a byte that no UTF-8 holds";
            return i;
        }
        if (i + length > n) {
            why = "a lead byte without its continuation bytes";
            return i;
        }
        if (s[i + 1] < low || s[i + 1] > high) {
            why = !continuation(s[i + 1]) ? "a lead byte without its continuation bytes"
                  : b == 0xed            ? "a surrogate (UTF-8 encodes none)"
                                         : "an overlong form or a code point beyond U+10FFFF";
            return i;
        }
        for (size_t k = 2; k < length; k++) {
            if (!continuation(s[i + k])) {
                why = "a lead byte without its continuation bytes";
                return i;
            }
        }
        i += length;
    }
    return VALID;
}

std::string at(size_t offset, const unsigned char *s, const char *why)
{
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", s[offset]);
    return "byte " + std::to_string(offset) + " (" + hex + ") is " + why;
}

} // namespace

std::string text_encoding_fault(const char *text, size_t n)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const char *why_modified = "", *why_plain = "";
    size_t modified = first_fault(s, n, true, why_modified);
    size_t plain = first_fault(s, n, false, why_plain);
    if (modified == VALID || plain == VALID) {
        return {};
    }
    if (modified == plain && std::string(why_modified) == why_plain) {
        return "neither modified UTF-8 nor UTF-8: " + at(modified, s, why_plain);
    }
    return "neither modified UTF-8 nor UTF-8: as modified UTF-8, " + at(modified, s, why_modified) + "; as UTF-8, " +
           at(plain, s, why_plain);
}
