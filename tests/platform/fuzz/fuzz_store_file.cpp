// The store's controller-file parser on any input. A refusal names a line of the text
// and a reason. Every accepted text must survive a round trip: written out and parsed
// again, it gives the same tree and lists, which the second writing shows byte for byte;
// and the first writing is the text itself, up to escapes of bytes written plain.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config_tree.h"
#include "store_format.h"

namespace {

// The text of a parsed file, or empty when the parser refuses it.
std::string parse_and_format(const std::string &text, bool &accepted)
{
    controller_config_t *parsed = nullptr;
    TciLists lists;
    ParseRefusal refusal;
    int err = parse_config(text, -1, &parsed, &lists, &refusal);
    accepted = err == 0;
    size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    if (err == EINVAL && (refusal.reason.empty() || refusal.line > lines)) {
        std::abort();  // a refusal the store could not explain
    }
    std::string out;
    if (accepted) {
        TreeOwner root(parsed);
        format_config(root.get(), lists, out);
    }
    return out;
}

// The text as the store writes it: an escape of a byte that is written plain (printable
// ASCII but for the blank, '%' and the quote) is replaced by the byte. Reading is strict
// otherwise, so an accepted text in this form is written back byte for byte.
std::string canonical(const std::string &text)
{
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string out;
    for (size_t k = 0; k < text.size(); k++) {
        int hi = k + 2 < text.size() && text[k] == '%' ? hex(text[k + 1]) : -1;
        int lo = hi >= 0 ? hex(text[k + 2]) : -1;
        int byte = hi * 16 + lo;
        if (lo >= 0 && byte > 0x20 && byte < 0x7f && byte != '%' && byte != '"') {
            out += static_cast<char>(byte);
            k += 2;
        } else {
            out += text[k];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    bool accepted;
    std::string first = parse_and_format(text, accepted);
    if (!accepted) {
        return 0;
    }
    bool again;
    std::string second = parse_and_format(first, again);
    if (!again || second != first) {
        std::abort();  // the store would not read back what it wrote
    }
    if (first != canonical(text)) {
        std::abort();  // a text accepted in a form other than the one written
    }
    return 0;
}
