// The encodings a text handed across may have: the modified UTF-8 that libdivizira writes
// and reads (U+0000 as C0 80, a supplementary character as two 3-byte surrogates), or plain
// UTF-8 (a supplementary character as one 4-byte sequence).
#ifndef CONFORMANCE_TEXTS_H
#define CONFORMANCE_TEXTS_H

#include <cstddef>
#include <string>

// "" when the n bytes of text (up to its NUL) are modified UTF-8 throughout or UTF-8
// throughout; else, in words, where each reading of them breaks.
std::string text_encoding_fault(const char *text, size_t n);

#endif
