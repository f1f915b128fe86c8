// Record texts to Java strings. Modified UTF-8 never holds a byte of F0 or above, so a
// text without one is handed to NewStringUTF unread; only plain UTF-8's 4-byte sequences
// are rewritten, each as the two 3-byte surrogates that NewStringUTF reads.
#include "divizira_record_texts.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "c_memory.h"

namespace {

// Rewritten texts up to this size are composed on the stack: a controller's host name
// (256 bytes) of 4-byte sequences takes 384.
constexpr size_t STACK_TEXT_SIZE = 512;

bool continuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the sequence at p, which is modified UTF-8 or plain UTF-8 (3-byte
// surrogates included, which modified UTF-8 pairs, and C0 80 for U+0000), or 0 for a
// byte that is neither: a stray continuation byte, an overlong form, a lead byte without
// its continuation bytes, a code point above U+10FFFF. Reads no byte past a NUL.
size_t sequence_length(const unsigned char *p)
{
    unsigned char c = p[0];
    if (c < 0x80) {
        return 1;
    }
    if (c == 0xC0) {
        return p[1] == 0x80 ? 2 : 0;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        return continuation(p[1]) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        bool shortest = c != 0xE0 || p[1] >= 0xA0;
        return shortest && continuation(p[1]) && continuation(p[2]) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        bool in_range = (c != 0xF0 || p[1] >= 0x90) && (c != 0xF4 || p[1] < 0x90);
        return in_range && continuation(p[1]) && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

// Writes the 3-byte form of one UTF-16 unit at out.
char *put_unit(char *out, uint32_t unit)
{
    *out++ = static_cast<char>(0xE0 | (unit >> 12));
    *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    return out;
}

// The text with every 4-byte sequence as its surrogate pair, into out (room for
// strlen(text) / 2 * 3 + 3 bytes); false when a byte is neither form.
bool rewrite(const unsigned char *text, char *out)
{
    for (const unsigned char *p = text; *p != 0;) {
        size_t n = sequence_length(p);
        if (n == 0) {
            return false;
        }
        if (n == 4) {
            uint32_t cp = (static_cast<uint32_t>(p[0] & 0x07) << 18) | (static_cast<uint32_t>(p[1] & 0x3F) << 12) |
                          (static_cast<uint32_t>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            uint32_t v = cp - 0x10000;
            out = put_unit(out, 0xD800 + (v >> 10));
            out = put_unit(out, 0xDC00 + (v & 0x3FF));
        } else {
            std::memcpy(out, p, n);
            out += n;
        }
        p += n;
    }
    *out = '\0';
    return true;
}

bool has_four_byte_lead(const char *text)
{
    for (const char *p = text; *p != '\0'; p++) {
        if (static_cast<unsigned char>(*p) >= 0xF0) {
            return true;
        }
    }
    return false;
}

} // namespace

jstring new_record_string(JNIEnv *env, const char *text)
{
    if (!has_four_byte_lead(text)) {
        return env->NewStringUTF(text);
    }
    // Each 4 bytes become 6; nothing else grows.
    size_t size = std::strlen(text) / 2 * 3 + 3;
    char on_stack[STACK_TEXT_SIZE];
    CPtr<char> on_heap;
    char *out = on_stack;
    if (size > sizeof on_stack) {
        if (!on_heap.allocate(size)) {
            return env->NewStringUTF(text);
        }
        out = on_heap.get();
    }
    const auto *bytes = reinterpret_cast<const unsigned char *>(text);
    return env->NewStringUTF(rewrite(bytes, out) ? out : text);
}
