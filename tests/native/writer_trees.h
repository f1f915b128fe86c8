// Reading record trees back in the native tests: fields by their byte offsets (so a
// layout mistake shows as a wrong value), and the rich configuration of WriterFixtures
// checked field by field.
#ifndef DIVIZIRA_TEST_WRITER_TREES_H
#define DIVIZIRA_TEST_WRITER_TREES_H

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "config_records.h"

// Copies the bytes out instead of casting the pointer, so an offset that isn't aligned for T still
// reads correctly. T must be trivially copyable, and nothing checks that offset plus its size
// stays inside the record.
template <typename T>
T at(const void *record, size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const unsigned char *>(record) + offset, sizeof value);
    return value;
}

// Stops at the first NUL, so stray bytes behind the text go unseen; callers check the rest of the
// field with all_zero.
inline std::string text_at(const void *record, size_t offset) { return static_cast<const char *>(record) + offset; }

// Covers offset up to but not including offset + size; a size of 0 gives true.
inline bool all_zero(const void *record, size_t offset, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(record) + offset;
    for (size_t k = 0; k < size; k++) {
        if (p[k] != 0) {
            return false;
        }
    }
    return true;
}

// Pointer slots and pointer-array entries are 8-byte addresses on this platform.
inline const void *slot_at(const void *record, size_t offset) { return at<const void *>(record, offset); }
inline const void *entry(const void *array, int index) { return at<const void *>(array, 8 * static_cast<size_t>(index)); }

// The TCI of WriterFixtures.tci(i).
inline void expect_fixture_tci(const void *t, int i)
{
    SCOPED_TRACE("TCI " + std::to_string(i));
    EXPECT_EQ(at<uint32_t>(t, 0x00), 100u + i);
    EXPECT_EQ(at<uint8_t>(t, 0x04), 10 + i);
    EXPECT_EQ(at<uint8_t>(t, 0x05), 0);
    EXPECT_EQ(at<uint16_t>(t, 0x06), 5 + i);
    EXPECT_EQ(at<int32_t>(t, 0x08), i % 2 == 0 ? 1 : 0);
    EXPECT_EQ(at<int32_t>(t, 0x0c), i % 3);
    for (int j = 0; j < 16; j++) {
        // Runs on from one TCI to the next: i = 2, j = 15 expects 47, and i = 16 starts again at
        // 0.
        EXPECT_EQ(at<uint8_t>(t, 0x10 + j), (16 * i + j) % 256) << j;
        // Has no wrap, so the pattern fits a byte only while i + j is at most 255, that is for i
        // up to 240.
        EXPECT_EQ(at<uint8_t>(t, 0x20 + j), 255 - j - i) << j;
        EXPECT_EQ(at<int32_t>(t, 0x30 + 4 * j), (j + i) % 3 == 0 ? 1 : 0) << j;
    }
    // The 16 four-byte flags from 0x30 end here. Links take 16 bytes each: the first and third are
    // filled, the second is absent.
    const size_t links = 0x70;
    EXPECT_EQ(at<int32_t>(t, links + 0x0), 1);
    // The field holds the low 16 bits only: for i = 0, 70000 - 65536 = 4464.
    EXPECT_EQ(at<uint16_t>(t, links + 0x4), (70000 + i) & 0xffff);
    EXPECT_EQ(at<uint16_t>(t, links + 0x6), 0);
    EXPECT_EQ(at<uint32_t>(t, links + 0x8), 2u + i);
    EXPECT_EQ(at<uint32_t>(t, links + 0xc), 1u + i);
    EXPECT_TRUE(all_zero(t, links + 16, 16)) << "a link that is not present keeps 0";
    EXPECT_EQ(at<int32_t>(t, links + 32 + 0x0), 1);
    EXPECT_EQ(at<uint16_t>(t, links + 32 + 0x4), 3 + i);
    EXPECT_EQ(at<uint32_t>(t, links + 32 + 0x8), 4u + i);
    EXPECT_EQ(at<uint32_t>(t, links + 32 + 0xc), 5u + i);
}

inline void expect_fixture_stripe_group(const void *g, int k)
{
    SCOPED_TRACE("stripe group " + std::to_string(k));
    EXPECT_EQ(at<uint32_t>(g, 0x00), 40u + k);
    EXPECT_EQ(at<int32_t>(g, 0x04), 9);
    for (int j = 0; j < 4; j++) {
        // For k = 1 the four values are 2, 3, 4 and 5.
        EXPECT_EQ(at<uint32_t>(g, 0x08 + 4 * j), static_cast<uint32_t>(1 + j + k));
    }
}

inline void expect_fixture_route(const void *r, bool by_tci)
{
    SCOPED_TRACE(by_tci ? "route by TCI" : "route by stripe group");
    EXPECT_EQ(at<int32_t>(r, 0x00), by_tci ? -3 : 2);
    EXPECT_EQ(at<int32_t>(r, 0x04), by_tci ? 1 : 0);
    EXPECT_EQ(at<int32_t>(r, 0x08), by_tci ? 50 : 0);
    for (int j = 0; j < 38; j++) {
        // The largest value is 37 * 6 + 1 = 223, so the bytes never wrap. The odd offset keeps the
        // two routes' patterns apart.
        EXPECT_EQ(at<uint8_t>(r, 0x0c + j), (j * 6 + (by_tci ? 0 : 1)) % 256) << j;
    }
    // The 38 bytes end at 0x32; the two left before the 4-byte field at 0x34 must be zero.
    EXPECT_TRUE(all_zero(r, 0x32, 2));
    EXPECT_EQ(at<int32_t>(r, 0x34), by_tci ? 2 : 1);
    // One slot serves both kinds of route: 101 is the id of TCI 1 (100 + 1), 41 that of stripe
    // group 1 (40 + 1).
    EXPECT_EQ(at<uint32_t>(r, 0x38), by_tci ? 101u : 41u);
}

inline void expect_fixture_policy(const void *p, int k)
{
    SCOPED_TRACE("policy " + std::to_string(k));
    bool first = k % 2 == 0;
    EXPECT_EQ(at<uint8_t>(p, 0x00), first ? 11 : 12);
    EXPECT_TRUE(all_zero(p, 0x01, 3));
    EXPECT_EQ(at<int32_t>(p, 0x04), first ? 1 : 0);
    EXPECT_EQ(at<int32_t>(p, 0x08), first ? 0 : 1);
    EXPECT_EQ(at<int32_t>(p, 0x0c), first ? 1 : 0);
    EXPECT_TRUE(all_zero(p, 0x10, 32)) << "reserved block";
    EXPECT_EQ(at<int32_t>(p, 0x30), first ? 2 : 0);
    EXPECT_TRUE(all_zero(p, 0x34, 4));
    const void *routes = slot_at(p, 0x38);
    // A policy without routes (odd k) must still have a non-null array. A failure here leaves only
    // this function, so the caller goes on to the next policy.
    ASSERT_NE(routes, nullptr);
    if (first) {
        expect_fixture_route(entry(routes, 0), true);
        expect_fixture_route(entry(routes, 1), false);
    }
}

inline void expect_fixture_member(const void *m, int k)
{
    SCOPED_TRACE("member " + std::to_string(k));
    EXPECT_EQ(at<uint8_t>(m, 0x000), 20 + k % 200);
    EXPECT_TRUE(all_zero(m, 0x001, 7));
    EXPECT_EQ(at<uint64_t>(m, 0x008), 1000u + k);
    std::string host = "node-" + std::to_string(k);
    EXPECT_EQ(text_at(m, 0x010), host);
    // The host field is 255 bytes and ends at 0x10f. For "node-0" the 249 bytes after the text
    // must be zero, terminator included.
    EXPECT_TRUE(all_zero(m, 0x010 + host.size(), 255 - host.size()));
    const uint8_t exported[3][8] = {{1, 2, 3, 0, 0, 0, 0, 0}, {44, 5, 6, 7, 8, 9, 10, 11}, {0, 0, 0, 0, 0, 0, 0, 0}};
    for (int j = 0; j < 8; j++) {
        EXPECT_EQ(at<uint8_t>(m, 0x10f + j), exported[k % 3][j]) << j;
    }
    EXPECT_EQ(at<uint8_t>(m, 0x117), k % 256);
    EXPECT_EQ(at<uint8_t>(m, 0x118), k % 256);  // 256 + k: its low 8 bits
    EXPECT_TRUE(all_zero(m, 0x119, 6));
    EXPECT_EQ(at<uint8_t>(m, 0x11f), 100 + k % 100);
    // A value above 32 bits, so a field cut to 32 bits would lose the high part and show here.
    EXPECT_EQ(at<uint64_t>(m, 0x120), (uint64_t{1} << 40) + k);
    EXPECT_EQ(at<uint64_t>(m, 0x128), 4096u * k);
}

// The whole tree of WriterFixtures.rich(), or large(ntcis, npolicies, nmembers).
inline void expect_fixture_tree(const controller_config_t *root, int ntcis = 3, int npolicies = 2, int nmembers = 3)
{
    EXPECT_EQ(at<uint32_t>(root, 0x000), 3u);
    EXPECT_EQ(at<uint32_t>(root, 0x004), 7u);
    EXPECT_EQ(at<int64_t>(root, 0x008), -5);
    EXPECT_EQ(text_at(root, 0x010), "ctl-a");
    // This name field is 256 bytes, one more than a member's host, and reaches to the 8-byte field
    // at 0x110.
    EXPECT_TRUE(all_zero(root, 0x010 + 5, 256 - 5));
    EXPECT_EQ(at<uint64_t>(root, 0x110), 1234567890123u);
    EXPECT_EQ(at<uint8_t>(root, 0x118), 200);
    EXPECT_TRUE(all_zero(root, 0x119, 3));
    EXPECT_EQ(at<int32_t>(root, 0x11c), nmembers);
    const void *routing = slot_at(root, 0x120);
    // Stops before the reads through routing, which would otherwise follow a null pointer.
    ASSERT_NE(routing, nullptr);
    EXPECT_EQ(at<int32_t>(routing, 0x00), ntcis);
    EXPECT_EQ(at<int32_t>(routing, 0x04), 2);
    EXPECT_EQ(at<int32_t>(routing, 0x08), npolicies);
    EXPECT_EQ(at<int32_t>(routing, 0x0c), 1);
    // The loops run to the arguments, not to the counts read from the record, and a count mismatch
    // above doesn't stop them. The arguments must therefore be the sizes the tree was built with.
    for (int i = 0; i < ntcis; i++) {
        expect_fixture_tci(entry(slot_at(routing, 0x10), i), i);
    }
    for (int k = 0; k < 2; k++) {
        expect_fixture_stripe_group(entry(slot_at(routing, 0x18), k), k);
    }
    for (int k = 0; k < npolicies; k++) {
        expect_fixture_policy(entry(slot_at(routing, 0x20), k), k);
    }
    for (int k = 0; k < nmembers; k++) {
        expect_fixture_member(entry(slot_at(root, 0x128), k), k);
    }
}

#endif
