/*
 * Turns results into their printed names and joins each group's cases into one list, in the order
 * of the add calls.
 */
#include "cases.h"

const char *result_name(Result r)
{
    switch (r) {
    case Result::PASS: return "PASS";
    case Result::WARN: return "WARN";
    case Result::FAIL: return "FAIL";
    case Result::UNRESOLVED: return "UNRESOLVED";
    case Result::UNSUPPORTED: return "UNSUPPORTED";
    case Result::UNTESTED: return "UNTESTED";
    case Result::SKIP: return "SKIP";
    }
    // Reached only by a value that is no enumerator.
    return "UNRESOLVED";
}

const std::vector<Case> &all_cases()
{
    // Built once, on the first call; later calls return the same vector.
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        add_hygiene_cases(c);
        add_trsmconf_cases(c);
        add_text_cases(c);
        add_zezoded_cases(c);
        add_order_cases(c);
        add_write_cases(c);
        add_thread_cases(c);
        add_door_cases(c);
        return c;
    }();
    return cases;
}
