// Compile-time checks of record layouts, for C11 and C++17 alike.
#ifndef DIVIZIRA_RECORD_CHECKS_H
#define DIVIZIRA_RECORD_CHECKS_H

#include <stddef.h>

#ifndef __cplusplus
#include <stdalign.h> // alignof
// C11's own keyword (what <assert.h> maps static_assert to), so that a check without a
// message is reported here rather than hidden in a system header.
#ifndef static_assert
#define static_assert _Static_assert
#endif
#endif

// The record type is size bytes, aligned to align.
#define RECORD_SIZE(type, size, align)                                   \
    static_assert(sizeof(type) == (size), #type " is " #size " bytes"); \
    static_assert(alignof(type) == (align), #type " is aligned to " #align " bytes")

// The field lies at offset bytes from the start of its record.
#define FIELD_AT(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " lies at " #offset)

#endif
