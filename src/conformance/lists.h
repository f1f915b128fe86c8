// The records of the statistics library's lists in words, split into what identifies a
// record (a TCI's key, port and controller; a link's ends) and its status, which may change
// between calls; and the comparison of two answers of one list call.
#ifndef CONFORMANCE_LISTS_H
#define CONFORMANCE_LISTS_H

#include <string>
#include <vector>

#include "kstat_records.h"

// "TCI key 10, port 0, controller 0"
std::string identity_words(const tci_portid_t &t);
// "link 1 of controller 0, TCI port 0, to cnode 2, tnode 1, TCI port 0, link 0"
std::string identity_words(const link_kstat_t &l);

// What a FAIL of order_difference adds: the rule it breaks.
constexpr const char *ORDER_RULE = " (two calls in a row answer the same TCIs and links in the same order)";

// "" when second holds the identities of first in the same order; else, in words, the first
// place where it does not. call names the list, e.g. "get_tci_links(10, 0)"; later names the
// call of second.
template <typename T>
std::string order_difference(const std::string &call, const std::vector<T> &first, const std::vector<T> &second,
                             const std::string &later = "the second")
{
    for (size_t i = 0; i < first.size() && i < second.size(); i++) {
        std::string a = identity_words(first[i]), b = identity_words(second[i]);
        if (a != b) {
            return call + ": at position " + std::to_string(i) + " the first call answered the " + a +
                   ", " + later + " the " + b;
        }
    }
    if (first.size() != second.size()) {
        return call + " answered " + std::to_string(first.size()) + " records at the first call and " +
               std::to_string(second.size()) + " at " + later;
    }
    return {};
}

// "" or, in words, the identities the answer holds more than once (a note: duplicates are allowed).
template <typename T>
std::string duplicates(const std::string &call, const std::vector<T> &answer)
{
    std::string out;
    for (size_t i = 0; i < answer.size(); i++) {
        std::string a = identity_words(answer[i]);
        for (size_t j = 0; j < i; j++) {
            if (identity_words(answer[j]) == a) {
                out += (out.empty() ? call + " answered the " : ", the ") + a + " at positions " + std::to_string(j) +
                       " and " + std::to_string(i);
                break;
            }
        }
    }
    return out;
}

#endif
