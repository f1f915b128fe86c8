// The store's operations in one process: round trips, the status and errno contract,
// refused trees, damaged files, release of partial trees, the slot count, save_config.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "store_fixture.h"
#include "trees.h"
#include "trsmconf.h"

namespace {

// A non-null marker address that is compared but never dereferenced. A read that fails must leave
// root equal to it, so a call that stored NULL on failure would be caught too.
controller_config_t *const UNTOUCHED = reinterpret_cast<controller_config_t *>(0x1);

// The line of text beginning with prefix, or "".
std::string line_of(const std::string &text, const std::string &prefix)
{
    // The search includes the newline before the line, so prefix matches only at a line start and
    // the very first line of text is never found. With "a\nlink x=1\n" and prefix "link ", at is 1
    // and end is 10, and the result is the 8 characters from index 2, "link x=1".
    size_t at = text.find("\n" + prefix);
    if (at == std::string::npos) {
        return "";
    }
    // Without a closing newline end is npos; the length then comes out larger than the text, and
    // substr cuts it at the end of the text.
    size_t end = text.find('\n', at + 1);
    return text.substr(at + 1, end - at - 1);
}

// Writes a filled tree, reads it back into separate memory and compares the two. The explicit
// checks after the comparison pin values that would show a mixed-up route type or a shortened
// name.
TEST_F(StoreTest, RichTreeReadsBackEqualFieldByField)
{
    TreePtr written(make_rich_tree(5));
    ASSERT_EQ(trsm_initial_config(written.get()), 0);

    controller_config_t *read_root = nullptr;
    ASSERT_EQ(trsm_get_config(5, &read_root), 0);
    TreePtr read_back(read_root);
    EXPECT_EQ(diff_trees(written.get(), read_back.get()), "");
    // The read must build its own records. If it handed back the written tree's memory, the two
    // TreePtr owners would both release the same records.
    EXPECT_NE(read_back->routing, written->routing);
    // The preferred route's shared id field arrives with its route type.
    EXPECT_EQ(read_back->routing->policy[0]->preferred_routes[0]->route_type, ROUTE_BY_TCI);
    EXPECT_EQ(read_back->routing->policy[0]->preferred_routes[0]->tci_id, 11u);
    EXPECT_EQ(read_back->routing->policy[1]->preferred_routes[1]->route_type, ROUTE_BY_STRIPE_GROUP);
    EXPECT_EQ(read_back->routing->policy[1]->preferred_routes[1]->stripe_group_id, 72u);
    // These are the longest names the format takes: 255 bytes for a controller and 254 for a
    // member. One byte more of either is refused, as the two "name too long" cases of
    // DamagedFilesAreParseFailures show.
    EXPECT_EQ(strlen(read_back->hostname), 255u);
    EXPECT_EQ(strlen(read_back->members[4]->hostname), 254u);
}

// A count of 0 reads back as an allocated array without entries, not as NULL, so callers of
// trsm_get_config can tell an empty level from one that was never built.
TEST_F(StoreTest, EmptyLevelsReadBackAsZeroSizeArrays)
{
    TreePtr written(make_empty_tree(0));
    ASSERT_EQ(trsm_initial_config(written.get()), 0);
    controller_config_t *root = nullptr;
    ASSERT_EQ(trsm_get_config(0, &root), 0);
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(written.get(), read_back.get()), "");
    ASSERT_NE(read_back->routing, nullptr);
    EXPECT_EQ(read_back->nmembers, 0);
    EXPECT_NE(read_back->members, nullptr);
    EXPECT_NE(read_back->routing->tcis, nullptr);
    EXPECT_NE(read_back->routing->stripe_groups, nullptr);
    EXPECT_NE(read_back->routing->policy, nullptr);
}

// A count of 0 may come with a NULL array: every write takes such a tree, and it reads
// back as the same empty levels.
TEST_F(StoreTest, EmptyLevelsMayComeWithoutTheirArrays)
{
    TreePtr empty(make_empty_tree(0)), rich(make_rich_tree(1));
    routing_config_t *r = empty->routing;
    // The four arrays have different element types, so the loop takes the address of each pointer
    // as void ** to treat them alike. Each slot is set to NULL after its array is freed, because
    // the tree's release would otherwise free the array a second time.
    for (void **slot : {reinterpret_cast<void **>(&r->tcis), reinterpret_cast<void **>(&r->stripe_groups),
                        reinterpret_cast<void **>(&r->policy), reinterpret_cast<void **>(&empty->members)}) {
        free(*slot);
        *slot = nullptr;
    }
    routing_policy_config_t *no_routes = rich->routing->policy[2];
    // The array may be dropped only if it holds no routes; with entries in it, freeing the array
    // alone would lose the route records.
    ASSERT_EQ(no_routes->npreferred_routes, 0);
    free(no_routes->preferred_routes);
    no_routes->preferred_routes = nullptr;

    const std::string saved = dir + "/saved.conf";
    // The loop goes over addresses, so both trees stay owned by their TreePtr variables and are
    // released at the end of the test.
    for (const TreePtr *tree : {&empty, &rich}) {
        int32_t id = (*tree)->controller_id;
        SCOPED_TRACE(id);
        ASSERT_EQ(trsm_initial_config(tree->get()), 0);
        // Replace works only on a controller that is already stored, so it has to follow the
        // initial write.
        ASSERT_EQ(trsm_replace_config(tree->get()), 0);
        ASSERT_EQ(trsm_save_config(saved.c_str(), tree->get()), 0);
        EXPECT_EQ(read(saved), read(conf_path(id)));
        controller_config_t *root = nullptr;
        ASSERT_EQ(trsm_get_config(id, &root), 0);
        TreePtr read_back(root);
        EXPECT_EQ(diff_trees(tree->get(), read_back.get()), "");
    }
}

// Grows the member level far beyond the rich tree's few entries, to show that neither the writer
// nor the reader depends on a small count.
TEST_F(StoreTest, TenThousandMembersRoundTrip)
{
    constexpr int32_t N = 10000;
    TreePtr tree(make_rich_tree(0));
    auto **members = static_cast<member_config_t **>(calloc(N, sizeof(member_config_t *)));
    ASSERT_NE(members, nullptr);
    // The existing records move to the larger array by pointer. From here on the new array stands
    // for their ownership, so only the old pointer array is freed below, not the records in it.
    for (int32_t k = 0; k < tree->nmembers; k++) {
        members[k] = tree->members[k];
    }
    for (int32_t k = tree->nmembers; k < N; k++) {
        members[k] = static_cast<member_config_t *>(calloc(1, sizeof(member_config_t)));
        // The index goes into both the number and the name, so a member that is lost, repeated or
        // read back in another order shows up in the comparison.
        members[k]->fmnodeid = static_cast<uint64_t>(k);
        snprintf(members[k]->hostname, sizeof members[k]->hostname, "member-%d", k);
    }
    free(tree->members);
    tree->members = members;
    tree->nmembers = N;
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    controller_config_t *root = nullptr;
    ASSERT_EQ(trsm_get_config(0, &root), 0);
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(tree.get(), read_back.get()), "");
}

// The file is for people too: one line per record, escapes as documented.
TEST_F(StoreTest, FileIsTheDocumentedText)
{
    TreePtr tree(make_rich_tree(2));
    // The name mixes bytes that need an escape with some that don't. Blank, percent sign, quote,
    // 0x80 and 0xff become %20, %25, %22, %80 and %FF, with upper-case hex digits, while a, b, c
    // and d stay as they are.
    strcpy(tree->members[1]->hostname, "a b%c\"d\x80\xff");
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    std::string text = read(conf_path(2));
    // The version line is cut out by hand because line_of can't find the first line of a text.
    EXPECT_EQ(text.substr(0, text.find('\n')), "trsmconf-format 1");
    EXPECT_EQ(line_of(text, "routing "), "routing ntcis=3 nstripe_groups=2 npolicies=3 other_routes_allowed=1");
    // A link that isn't present still gets its own record with zeros in it, so the number of link
    // lines per TCI stays at three whatever the links hold.
    EXPECT_EQ(line_of(text, "link "), "link present=0 remote_gnid=0 remote_port=0 remote_link_num=0");
    EXPECT_EQ(line_of(text, "link present=1"), "link present=1 remote_gnid=501 remote_port=4000000001 remote_link_num=1");
    // The group's ntcis is stored as given, even -7, and doesn't set the length of tcis, which
    // always has four numbers. This differs from the counts in the routing record, where a
    // negative value is refused.
    EXPECT_EQ(line_of(text, "stripe_group group_id=71"), "stripe_group group_id=71 ntcis=-7 tcis=4294967295,4294967295,4294967295,4294967295");
    EXPECT_NE(text.find(" hostname=\"a%20b%25c%22d%80%FF\" "), std::string::npos);
    EXPECT_NE(text.find(" route_type=2 tci_id=11\n"), std::string::npos);
    EXPECT_NE(text.find(" route_type=1 stripe_group_id=71\n"), std::string::npos);
    EXPECT_EQ(line_of(text, "installed_tcis"), "installed_tcis 0");
    EXPECT_EQ(line_of(text, "enabled_tcis"), "enabled_tcis 0");
    EXPECT_EQ(text.substr(text.size() - 4), "end\n");
    // version, controller, routing, 3 x (tci + 3 links), 2 groups, 3 policies, 4 routes,
    // 7 members, 2 id lists, end
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 1 + 1 + 12 + 2 + 3 + 4 + 7 + 2 + 1);
}

// Install and enable each rewrite one list line of the controller's file. The test checks that
// they leave the other list and the tree alone, that a new list takes the place of the old one,
// and that replacing the tree empties the enabled list.
TEST_F(StoreTest, InstallAndEnableRecordTheirListsAndReplaceClearsThem)
{
    TreePtr tree(make_rich_tree(1));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    // Ids are signed 32-bit numbers, kept in the order given. Negative ones and the largest value,
    // 2147483647, go through unchanged.
    int32_t installed[] = {7, -8, 2147483647};
    int32_t enabled[] = {4};
    ASSERT_EQ(trsm_install_config(1, 3, installed), 0);
    ASSERT_EQ(trsm_enable_config(1, 1, enabled), 0);
    std::string text = read(conf_path(1));
    // Enable ran after install, so this line also shows that the second rewrite carried the first
    // list over.
    EXPECT_EQ(line_of(text, "installed_tcis"), "installed_tcis 3 7 -8 2147483647");
    EXPECT_EQ(line_of(text, "enabled_tcis"), "enabled_tcis 1 4");

    controller_config_t *root = nullptr;
    ASSERT_EQ(trsm_get_config(1, &root), 0);  // the tree is untouched by the lists
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(tree.get(), read_back.get()), "");

    // A count of 0 may come with a null array. The call clears the three ids recorded before; it
    // doesn't add to them.
    ASSERT_EQ(trsm_install_config(1, 0, nullptr), 0);
    EXPECT_EQ(line_of(read(conf_path(1)), "installed_tcis"), "installed_tcis 0");

    ASSERT_EQ(trsm_enable_config(1, 1, enabled), 0);
    TreePtr other(make_rich_tree(1, 2));
    // The enabled list was filled again just before, so the 0 read below can only come from the
    // replace.
    ASSERT_EQ(trsm_replace_config(other.get()), 0);
    EXPECT_EQ(line_of(read(conf_path(1)), "enabled_tcis"), "enabled_tcis 0");
}

// Walks one controller id through absent, stored, replaced, removed and stored again. The tree
// operations answer -1 and set errno, while install and enable return the error number itself. Get
// tells two failures apart: -1 when nothing is stored under the id, -2 for bad arguments or an
// unreadable file.
TEST_F(StoreTest, StatusAndErrnoContract)
{
    TreePtr first(make_rich_tree(3)), second(make_rich_tree(3, 1));
    int32_t ids[] = {1, 2};
    controller_config_t *root = UNTOUCHED;

    // errno is cleared before a call because a successful call need not reset it; a value left by
    // an earlier failure could otherwise pass for the one expected.
    errno = 0;
    EXPECT_EQ(trsm_get_config(3, &root), -1);
    EXPECT_EQ(root, UNTOUCHED);
    errno = 0;
    EXPECT_EQ(trsm_replace_config(second.get()), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(trsm_remove_config(3), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(trsm_install_config(3, 2, ids), ENOENT);
    EXPECT_EQ(trsm_enable_config(3, 2, ids), ENOENT);
    // None of the refused operations may create the controller's file as a side effect, or the
    // initial write below would fail with EEXIST.
    EXPECT_FALSE(access(conf_path(3).c_str(), F_OK) == 0);

    ASSERT_EQ(trsm_initial_config(first.get()), 0);
    errno = 0;
    // Initial never overwrites and replace never creates, so a caller has to know which of the two
    // states the controller is in.
    EXPECT_EQ(trsm_initial_config(second.get()), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(trsm_get_config(3, &root), 0);  // the first one stays
    {
        // The inner block releases this tree before root is used for the next read.
        TreePtr read_back(root);
        EXPECT_EQ(diff_trees(first.get(), read_back.get()), "");
    }

    ASSERT_EQ(trsm_replace_config(second.get()), 0);
    ASSERT_EQ(trsm_get_config(3, &root), 0);
    {
        TreePtr read_back(root);
        EXPECT_EQ(diff_trees(second.get(), read_back.get()), "");
    }

    ASSERT_EQ(trsm_remove_config(3), 0);
    // root still holds the address of the tree released by the block above, so it gets the marker
    // again before a read that is expected to leave it alone.
    root = UNTOUCHED;
    EXPECT_EQ(trsm_get_config(3, &root), -1);
    EXPECT_EQ(root, UNTOUCHED);
    ASSERT_EQ(trsm_initial_config(first.get()), 0);  // a removed id takes a new one

    // Bad arguments of the list operations.
    EXPECT_EQ(trsm_install_config(3, -1, ids), EINVAL);
    // The controller was stored again just above, so EINVAL here comes from the arguments and not
    // from a missing file. A null array is refused because the count is 1; with a count of 0 it is
    // accepted.
    EXPECT_EQ(trsm_enable_config(3, 1, nullptr), EINVAL);
    EXPECT_EQ(trsm_get_config(3, nullptr), -2);
    EXPECT_NE(trsm_free_config(nullptr), 0);
}

// The slot count is taken from the environment at each call, so a changed variable takes effect at
// once. Only plain decimal digits that fit are accepted, 0 among them; a sign, a blank, trailing
// letters, an empty value or an overflow falls back to 16.
TEST_F(StoreTest, ControllerSlots)
{
    struct Case {
        const char *value;  // nullptr: unset
        int32_t slots;
    };
    const Case cases[] = {
        {nullptr, 16}, {"4", 4}, {"1", 1}, {"0", 0}, {"200", 200}, {"", 16}, {"abc", 16},
        {"-3", 16}, {"4x", 16}, {" 4", 16}, {"+4", 16}, {"99999999999999999999", 16},
    };
    for (const Case &c : cases) {
        // Unset and empty are separate cases, since setenv with "" leaves a variable that exists.
        if (c.value == nullptr) {
            unsetenv("TRSMCONF_CONTROLLERS");
        } else {
            setenv("TRSMCONF_CONTROLLERS", c.value, 1);
        }
        EXPECT_EQ(trsm_get_num_controllers(), c.slots) << (c.value ? c.value : "(unset)");
    }

    // Ids at or beyond the slot count are refused by every operation.
    setenv("TRSMCONF_CONTROLLERS", "4", 1);
    // With 4 slots the valid ids are 0 to 3, so 3 is the last one accepted and 4 the first one
    // refused.
    TreePtr inside(make_empty_tree(3)), beyond(make_empty_tree(4));
    int32_t ids[] = {1};
    controller_config_t *root = UNTOUCHED;
    EXPECT_EQ(trsm_initial_config(inside.get()), 0);
    errno = 0;
    EXPECT_EQ(trsm_initial_config(beyond.get()), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(trsm_replace_config(beyond.get()), -1);
    EXPECT_EQ(errno, EINVAL);
    // One id lies just past the end and one below zero. Get answers -2 with EINVAL here, not the
    // -1 it gives for a valid id without a file.
    for (int32_t id : {4, -1}) {
        errno = 0;
        EXPECT_EQ(trsm_get_config(id, &root), -2);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(root, UNTOUCHED);
        errno = 0;
        EXPECT_EQ(trsm_remove_config(id), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(trsm_install_config(id, 1, ids), EINVAL);
        EXPECT_EQ(trsm_enable_config(id, 1, ids), EINVAL);
    }
    EXPECT_FALSE(access(conf_path(4).c_str(), F_OK) == 0);
}

// Each case breaks one invariant of a good tree and puts it back before the release.
TEST_F(StoreTest, TreesBreakingTheInvariantsAreRefused)
{
    using Undo = std::function<void()>;
    // breaks damages the tree it is given and returns the action that repairs it. A case that
    // hides or repeats a pointer must restore it, or the release would lose a record or free one
    // twice. Cases that only change plain values inside a record return an empty action.
    struct Case {
        const char *name;
        std::function<Undo(controller_config_t *)> breaks;
    };
    const Case cases[] = {
        {"no routing record", [](controller_config_t *c) {
             routing_config_t *r = c->routing;
             c->routing = nullptr;
             return Undo([c, r] { c->routing = r; });
         }},
        {"null TCI entry", [](controller_config_t *c) {
             tci_config_t *t = c->routing->tcis[1];
             c->routing->tcis[1] = nullptr;
             return Undo([c, t] { c->routing->tcis[1] = t; });
         }},
        {"null member array", [](controller_config_t *c) {
             member_config_t **m = c->members;
             c->members = nullptr;
             return Undo([c, m] { c->members = m; });
         }},
        {"negative count", [](controller_config_t *c) {
             int32_t n = c->routing->npolicies;
             // The old count has to come back before the release, which could not reach the
             // policies through a count of -1.
             c->routing->npolicies = -1;
             return Undo([c, n] { c->routing->npolicies = n; });
         }},
        {"one record twice", [](controller_config_t *c) {
             member_config_t *m = c->members[2];
             // Entry 1 now stands in both slots and the old entry 2 is held only by the undo
             // action. Released in this state, the tree would free one member twice and lose the
             // other.
             c->members[2] = c->members[1];
             return Undo([c, m] { c->members[2] = m; });
         }},
        {"controller hostname without NUL", [](controller_config_t *c) {
             memset(c->hostname, 'x', sizeof c->hostname);
             return Undo([] {});
         }},
        {"member hostname without NUL", [](controller_config_t *c) {
             memset(c->members[0]->hostname, 'x', sizeof c->members[0]->hostname);
             return Undo([] {});
         }},
        {"topology_type 3", [](controller_config_t *c) {
             c->routing->tcis[0]->topology_type = 3;
             return Undo([] {});
         }},
        {"route_type 0", [](controller_config_t *c) {
             c->routing->policy[0]->preferred_routes[1]->route_type = 0;
             return Undo([] {});
         }},
        {"routing_method -1", [](controller_config_t *c) {
             c->routing->policy[1]->preferred_routes[0]->routing_method = -1;
             return Undo([] {});
         }},
    };
    // Controller 6 is stored and 7 is not. Each broken tree is thus tried where a good one would
    // succeed: 7 for the initial write and 6 for the replace, so EEXIST or ENOENT can't hide the
    // EINVAL that is expected.
    TreePtr good(make_rich_tree(6));
    ASSERT_EQ(trsm_initial_config(good.get()), 0);
    const std::string before = read(conf_path(6));
    const std::string saved = dir + "/saved.conf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TreePtr fresh(make_rich_tree(7)), other(make_rich_tree(6, 1));
        // Up to the undo calls only EXPECT checks are used. An ASSERT would return from the test
        // at once and have the trees released while still broken.
        Undo undo_fresh = c.breaks(fresh.get());
        Undo undo_other = c.breaks(other.get());
        errno = 0;
        EXPECT_EQ(trsm_initial_config(fresh.get()), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(trsm_replace_config(other.get()), -1);
        EXPECT_EQ(errno, EINVAL);
        errno = 0;
        EXPECT_EQ(trsm_save_config(saved.c_str(), other.get()), -1);
        EXPECT_EQ(errno, EINVAL);
        undo_fresh();
        undo_other();
        EXPECT_FALSE(access(conf_path(7).c_str(), F_OK) == 0);
        EXPECT_FALSE(access(saved.c_str(), F_OK) == 0);
        // A refused replace must leave the stored file byte for byte as it was.
        EXPECT_EQ(read(conf_path(6)), before);
    }
    errno = 0;
    EXPECT_EQ(trsm_initial_config(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(trsm_replace_config(nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

// A stored file that is damaged answers a failure other than -1, with errno, leaves
// *root alone and leaks nothing (the valgrind run shows the last); the store names the
// file, the line and the reason in one line on standard error.
TEST_F(StoreTest, DamagedFilesAreParseFailures)
{
    TreePtr tree(make_rich_tree(1));
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    const std::string good = read(conf_path(1));

    // Replaces the first occurrence of from with to.
    auto edit = [&](const std::string &from, const std::string &to) {
        // Works on a copy, so each case starts from the good text and has one change. A pattern
        // that isn't found fails the test, because the case would otherwise feed an undamaged file
        // to the parser.
        std::string text = good;
        size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    // The blank at the end of the prefix keeps cnodeid=1 from matching a longer number such as 10.
    const std::string member = line_of(good, "member cnodeid=1 ");
    struct Case {
        const char *name;
        std::string text;
        const char *message;  // the store's line after the file name
    };
    const Case cases[] = {
        {"empty file", "", ":1: empty file"},
        {"version line", edit("trsmconf-format 1", "trsmconf-format 2"), ":1: expected \"trsmconf-format 1\""},
        {"unknown record", edit("\nrouting ", "\nrouteing "), ":3: expected record routing, found \"routeing\""},
        {"field out of order", edit("port=10 local_tnode=1", "local_tnode=1 port=10"), ":4: expected port=, found \"local_tnode=1\""},
        {"field missing", edit(" local_gnid=100", ""), ":4: expected local_gnid=, found \"route_map_striping=0\""},
        {"extra field", edit(" other_routes_allowed=1", " other_routes_allowed=1 spare=0"), ":3: unexpected field \"spare=0\""},
        {"not a number", edit("port=10 ", "port=1O "), ":4: port=\"1O\" is not a number from 0 to 4294967295"},
        {"leading zero", edit("port=10 ", "port=010 "), ":4: port=\"010\" is not a number from 0 to 4294967295"},
        {"sign on unsigned", edit("port=10 ", "port=-10 "), ":4: port=\"-10\" is not a number from 0 to 4294967295"},
        {"uint8 out of range", edit("local_tnode=1 ", "local_tnode=256 "), ":4: local_tnode=\"256\" is not a number from 0 to 255"},
        {"uint32 out of range", edit("port=4294967295", "port=4294967296"), ":12: port=\"4294967296\" is not a number from 0 to 4294967295"},
        {"int64 out of range", edit("fmnodeid=-9223372036854775808", "fmnodeid=-9223372036854775809"), ":2: fmnodeid=\"-9223372036854775809\" is not a number from -9223372036854775808 to 9223372036854775807"},
        {"topology_type out of range", edit("topology_type=2", "topology_type=3"), ":12: topology_type=\"3\" is not a number from 0 to 2"},
        {"route_type out of range", edit("route_type=1", "route_type=3"), ":20: route_type=\"3\" is not a number from 1 to 2"},
        {"id field of the other route type", edit("route_type=2 tci_id=11", "route_type=2 stripe_group_id=11"), ":19: expected tci_id=, found \"stripe_group_id=11\""},
        {"short list", edit("tcis=0,1,2,3", "tcis=0,1,2"), ":16: tcis= is not a list of 4 numbers"},
        {"long list", edit("tcis=0,1,2,3", "tcis=0,1,2,3,4"), ":16: tcis= is not a list of 4 numbers"},
        {"empty list element", edit("tcis=0,1,2,3", "tcis=0,,2,3"), ":16: tcis=: value 2 \"\" is not a number from 0 to 4294967295"},
        {"count above entries", edit("nmembers=7", "nmembers=8"), ":32: expected record member, found \"installed_tcis\""},
        {"count below entries", edit("nmembers=7", "nmembers=6"), ":31: expected record installed_tcis, found \"member\""},
        {"huge count", edit("nmembers=7", "nmembers=2000000000"), ":2: nmembers=2000000000 exceeds the 32 lines that follow"},
        {"negative count", edit("npolicies=3", "npolicies=-1"), ":3: npolicies=\"-1\" is not a number from 0 to 2147483647"},
        {"policy route count", edit("npreferred_routes=2", "npreferred_routes=1"), ":20: expected record policy, found \"route\""},
        {"duplicated member line", edit(member, member + "\n" + member), ":32: expected record installed_tcis, found \"member\""},
        {"doubled blank", edit(" ntcis=3", "  ntcis=3"), ":3: a leading, trailing or doubled blank"},
        {"trailing blank", edit("other_routes_allowed=1\n", "other_routes_allowed=1 \n"), ":3: a leading, trailing or doubled blank"},
        {"carriage return", edit("other_routes_allowed=1\n", "other_routes_allowed=1\r\n"), ":3: carriage return"},
        {"NUL byte", edit("plain", std::string("pl\0in", 5)), ":25: NUL byte"},
        {"unquoted name", edit("\"plain\"", "plain"), ":25: hostname= is not in double quotes"},
        {"raw blank in name", edit("\"plain\"", "\"pl ain\""), ":25: hostname= is not in double quotes"},
        {"bad escape", edit("two%20words", "two%2Gwords"), ":26: hostname=: bad escape \"%2G\""},
        {"lower-case escape", edit("%FF", "%ff"), ":28: hostname=: bad escape \"%ff\""},
        {"escaped NUL", edit("two%20words", "two%00words"), ":26: hostname=: bad escape \"%00\""},
        {"cut escape", edit("two%20words\"", "two%2\""), ":26: hostname=: bad escape \"%2\""},
        {"member name too long", edit("\"plain\"", "\"" + std::string(255, 'p') + "\""), ":25: hostname=: longer than 254 bytes"},
        {"controller name too long", edit(std::string(255, 'c'), std::string(256, 'c')), ":2: hostname=: longer than 255 bytes"},
        {"id list count", edit("installed_tcis 0", "installed_tcis 1"), ":32: installed_tcis: the count does not match the ids that follow"},
        {"id list value", edit("installed_tcis 0", "installed_tcis 1 2147483648"), ":32: installed_tcis: id \"2147483648\" is not a 32-bit number"},
        {"enabled list missing", edit("enabled_tcis 0\n", ""), ":33: expected record enabled_tcis, found \"end\""},
        {"text after end", good + "member\n", ":35: text after end"},
        {"empty line after end", good + "\n", ":35: text after end"},
        {"cut after a line", good.substr(0, good.size() - 4), ":33: the file ends where record end is due"},
        {"cut inside a line", good.substr(0, good.size() - 1), ":34: no newline at the end (a truncated file)"},
        {"another controller's file", edit("controller_id=1 ", "controller_id=2 "), ":2: controller_id=2 in the file of controller 1"},
    };
    int32_t ids[] = {9};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the text straight into the controller's file, past the store's own writer, which
        // would not produce such a file.
        write(conf_path(1), c.text);
        controller_config_t *root = UNTOUCHED;
        errno = 0;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(trsm_get_config(1, &root), -2);
        // The whole captured output is compared, so a second message or a missing newline fails
        // too. The capture ends here, before install and enable run on the same file.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "trsmconf: " + conf_path(1) + c.message + "\n");
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(root, UNTOUCHED);
        // A damaged file is never rewritten by install or enable.
        int32_t status = trsm_install_config(1, 1, ids);
        EXPECT_NE(status, 0);
        EXPECT_NE(trsm_enable_config(1, 1, ids), 0);
        EXPECT_EQ(read(conf_path(1)), c.text);
    }

    // Every proper prefix of a good file is a truncated file.
    for (size_t len = 0; len < good.size(); len++) {
        write(conf_path(1), good.substr(0, len));
        controller_config_t *root = UNTOUCHED;
        errno = 0;
        ASSERT_EQ(trsm_get_config(1, &root), -2) << "prefix of " << len << " bytes";
        ASSERT_EQ(errno, EINVAL);
        ASSERT_EQ(root, UNTOUCHED);
    }

    // A file that cannot be read at all: a folder is no regular file.
    unlink(conf_path(1).c_str());
    ASSERT_EQ(mkdir(conf_path(1).c_str(), 0755), 0);
    controller_config_t *root = UNTOUCHED;
    errno = 0;
    EXPECT_EQ(trsm_get_config(1, &root), -2);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(root, UNTOUCHED);
    // Clears the name again so that the good text can be written there as a file.
    rmdir(conf_path(1).c_str());

    // The good text itself still parses (the cases above fail for their own reason).
    write(conf_path(1), good);
    EXPECT_EQ(trsm_get_config(1, &root), 0);
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(tree.get(), read_back.get()), "");
}

// A zeroed record has counts of 0 and null pointers, the state from which a build starts. It comes
// from calloc because trsm_free_config is what releases it.
template <typename T>
T *zeroed()
{
    return static_cast<T *>(calloc(1, sizeof(T)));
}

// Gives n null slots. For n = 0 calloc may answer NULL or a block without usable bytes; the block
// still has to be freed.
template <typename T>
T **zeroed_array(size_t n)
{
    return static_cast<T **>(calloc(n, sizeof(T *)));
}

// Every state a stopped build leaves is released whole; the valgrind run checks that
// nothing stays behind.
TEST_F(StoreTest, FreeReleasesPartialTrees)
{
    // make builds a new tree at each call and gives up ownership of it; the release under test is
    // the only one it gets.
    struct Case {
        const char *name;
        std::function<controller_config_t *()> make;
    };
    const Case cases[] = {
        {"bare root", [] { return zeroed<controller_config_t>(); }},
        {"counts set, slots null", [] {
             auto *c = zeroed<controller_config_t>();
             // Each count promises entries while its array is NULL, so the release has to look at
             // the array pointer before it trusts the count.
             c->nmembers = 5;
             c->routing = zeroed<routing_config_t>();
             c->routing->ntcis = 3;
             c->routing->nstripe_groups = 2;
             c->routing->npolicies = 4;
             return c;
         }},
        {"counts of -1", [] {
             auto *c = zeroed<controller_config_t>();
             c->nmembers = -1;
             c->routing = zeroed<routing_config_t>();
             c->routing->ntcis = -1;
             // A count of -1 means that there are no entries to visit, but an array block that was
             // allocated must still be freed.
             c->routing->tcis = zeroed_array<tci_config_t>(0);
             c->routing->npolicies = -1;
             return c;
         }},
        {"null trailing entries", [] {
             auto *c = zeroed<controller_config_t>();
             c->routing = zeroed<routing_config_t>();
             // One of three TCIs and two of four members exist. The release has to pass over the
             // null slots and still free both the records and the arrays.
             c->routing->ntcis = 3;
             c->routing->tcis = zeroed_array<tci_config_t>(3);
             c->routing->tcis[0] = zeroed<tci_config_t>();
             c->nmembers = 4;
             c->members = zeroed_array<member_config_t>(4);
             c->members[0] = zeroed<member_config_t>();
             c->members[1] = zeroed<member_config_t>();
             return c;
         }},
        {"policy stopped in its routes", [] {
             auto *c = zeroed<controller_config_t>();
             routing_config_t *r = c->routing = zeroed<routing_config_t>();
             r->ntcis = 0;
             r->tcis = zeroed_array<tci_config_t>(0);
             r->nstripe_groups = 1;
             r->stripe_groups = zeroed_array<stripe_group_config_t>(1);
             r->stripe_groups[0] = zeroed<stripe_group_config_t>();
             // Three policies in three states: the first has one of its two routes, the second has
             // a count but no array, and the third is a null slot.
             r->npolicies = 3;
             r->policy = zeroed_array<routing_policy_config_t>(3);
             r->policy[0] = zeroed<routing_policy_config_t>();
             r->policy[0]->npreferred_routes = 2;
             r->policy[0]->preferred_routes = zeroed_array<preferred_route_config_t>(2);
             r->policy[0]->preferred_routes[0] = zeroed<preferred_route_config_t>();
             r->policy[1] = zeroed<routing_policy_config_t>();
             r->policy[1]->npreferred_routes = 6;  // set, array not yet allocated
             c->nmembers = 2;
             return c;
         }},
        {"complete tree", [] { return make_rich_tree(0); }},
    };
    for (const Case &c : cases) {
        // The tree isn't put into a TreePtr, which would release it a second time.
        EXPECT_EQ(trsm_free_config(c.make()), 0) << c.name;
    }
    errno = 0;
    EXPECT_NE(trsm_free_config(nullptr), 0);
    EXPECT_EQ(errno, EINVAL);
}

// Saving writes the same text as the store does, to any path, and needs no stored controller: the
// first save runs before the initial write.
TEST_F(StoreTest, SaveConfigWritesTheStoreFormat)
{
    TreePtr tree(make_rich_tree(4));
    const std::string saved = dir + "/saved.conf";
    ASSERT_EQ(trsm_save_config(saved.c_str(), tree.get()), 0);
    ASSERT_EQ(trsm_initial_config(tree.get()), 0);
    EXPECT_EQ(read(saved), read(conf_path(4)));

    // Overwrites an older file whole, and leaves no temporary file behind.
    TreePtr small(make_empty_tree(4));
    // The empty tree's text is shorter than the rich one already there. Anything left of the old
    // text after the new end record would make the read below fail.
    ASSERT_EQ(trsm_save_config(saved.c_str(), small.get()), 0);
    // A saved file can stand in for the store's own. The tree has id 4 as well, because a file
    // that names another controller is refused.
    write(conf_path(4), read(saved));
    controller_config_t *root = nullptr;
    ASSERT_EQ(trsm_get_config(4, &root), 0);
    TreePtr read_back(root);
    EXPECT_EQ(diff_trees(small.get(), read_back.get()), "");
    // The lock file belongs to the store and remains after its operations, so it is part of the
    // expected names; any other name would be a leftover.
    EXPECT_EQ(listing(), (std::vector<std::string>{".trsmconf.lock", "controller-4.conf", "saved.conf"}));

    errno = 0;
    // A missing folder is reported and not created.
    EXPECT_EQ(trsm_save_config((dir + "/no/such/folder/x.conf").c_str(), tree.get()), -1);
    EXPECT_EQ(errno, ENOENT);
    errno = 0;
    EXPECT_EQ(trsm_save_config(nullptr, tree.get()), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(trsm_save_config(saved.c_str(), nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
