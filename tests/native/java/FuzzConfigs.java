import com.kel.tolvane.fabric_management.common.ValuePairIntInt;
import com.kel.tolvane.fabric_management.pmgrs.common.LinkData;
import com.kel.tolvane.fabric_management.pmgrs.common.NetMember;
import com.kel.tolvane.fabric_management.pmgrs.common.Route;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingData;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmController;
import com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup;
import com.kel.tolvane.fabric_management.pmgrs.common.TCIData;
import java.util.Random;

/**
 * Random configurations for the malformed-input test: a valid configuration of random
 * shape, then a few random faults (nulls in object and array fields, arrays of wrong or
 * short length, values out of range) at any level. The same seed and case give the same
 * configuration.
 */
public final class FuzzConfigs {
    private FuzzConfigs() {
    }

    public static RsmConfiguration make(long seed, int index) {
        Random r = new Random(seed * 1_000_003L + index);
        RsmConfiguration c = valid(r);
        int faults = r.nextInt(4); // 0: a valid configuration
        for (int i = 0; i < faults; i++) {
            fault(r, c);
        }
        return c;
    }

    static RsmConfiguration valid(Random r) {
        TCIData[] tcis = new TCIData[r.nextInt(4)];
        for (int i = 0; i < tcis.length; i++) {
            LinkData[] links = new LinkData[3];
            for (int l = 0; l < 3; l++) {
                links[l] = new LinkData(r.nextBoolean(), r.nextInt(70000), r.nextInt(100), r.nextInt(3));
            }
            int[] reach = {r.nextInt(16), r.nextInt(16)};
            tcis[i] = new TCIData(i, r.nextInt(256), r.nextInt(70000), r.nextBoolean(), r.nextInt(3),
                    new ValuePairIntInt[] {new ValuePairIntInt(reach[0], r.nextInt(256))},
                    new ValuePairIntInt[] {new ValuePairIntInt(reach[0], r.nextInt(256))}, reach, links);
        }
        StripeGroup[] groups = new StripeGroup[r.nextInt(3)];
        for (int i = 0; i < groups.length; i++) {
            groups[i] = new StripeGroup(i, r.nextInt(5) - 1, new int[] {r.nextInt(9), 1, 2, 3, r.nextInt(9)});
        }
        RoutingPolicy[] policies = new RoutingPolicy[r.nextInt(3)];
        for (int i = 0; i < policies.length; i++) {
            Route[] routes = new Route[r.nextInt(3)];
            for (int j = 0; j < routes.length; j++) {
                routes[j] = new Route(r.nextInt(), r.nextInt(2), r.nextInt(), ints(r, 38 + r.nextInt(3), 256),
                        1 + r.nextInt(2), r.nextInt(100), r.nextInt(100));
            }
            policies[i] = new RoutingPolicy(r.nextInt(256), r.nextBoolean(), r.nextBoolean(), r.nextBoolean(), routes);
        }
        NetMember[] members = new NetMember[r.nextInt(5)];
        for (int i = 0; i < members.length; i++) {
            members[i] = new NetMember(r.nextInt(256), r.nextLong() & Long.MAX_VALUE, host(r),
                    ints(r, r.nextInt(10), 1000), ints(r, r.nextInt(10), 1000), r.nextInt(256),
                    r.nextLong() & Long.MAX_VALUE, r.nextLong() & Long.MAX_VALUE);
        }
        RoutingData routing = new RoutingData(r.nextBoolean(), tcis, groups, policies);
        return new RsmConfiguration(new RsmController(r.nextInt(Integer.MAX_VALUE), r.nextInt(16), r.nextLong(),
                host(r), r.nextLong() & Long.MAX_VALUE, r.nextInt(256), routing, members));
    }

    static String host(Random r) {
        switch (r.nextInt(6)) {
            case 0: return "";
            case 1: return "n" + r.nextInt(1000) + ".domain.example";
            case 2: return "x".repeat(r.nextInt(300));               // around both buffer sizes
            case 3: return "\u00e9\u20ac".repeat(r.nextInt(100)) + ".d"; // multi-byte text
            case 4: return "a".repeat(250 + r.nextInt(10)) + "." + "b".repeat(r.nextInt(400));
            default: return "node" + r.nextInt(100);
        }
    }

    static int[] ints(Random r, int n, int bound) {
        int[] a = new int[n];
        for (int i = 0; i < n; i++) {
            a[i] = r.nextInt(bound);
        }
        return a;
    }

    static int bad(Random r) {
        int[] values = {-1, Integer.MIN_VALUE, 256, 3, 65536 + 5, Integer.MAX_VALUE, 2, 0};
        return values[r.nextInt(values.length)];
    }

    static long badLong(Random r) {
        return r.nextBoolean() ? -1L : Long.MIN_VALUE;
    }

    static <T> T pick(Random r, T[] array) {
        return array == null || array.length == 0 ? null : array[r.nextInt(array.length)];
    }

    /** One random fault somewhere in the tree. */
    static void fault(Random r, RsmConfiguration c) {
        RsmController k = c.controller;
        if (k == null) {
            return;
        }
        RoutingData rd = k.routing;
        switch (r.nextInt(12)) {
            case 0:
                if (r.nextInt(4) == 0) {
                    c.controller = null;
                } else {
                    switch (r.nextInt(6)) {
                        case 0: k.config_protocol_version = bad(r); break;
                        case 1: k.controller_id = bad(r); break;
                        case 2: k.version_stamp = badLong(r); break;
                        case 3: k.cnodeid = bad(r); break;
                        case 4: k.hostname = null; break;
                        default: k.fmnode_id = badLong(r); break;
                    }
                }
                break;
            case 1:
                if (r.nextBoolean()) {
                    k.routing = null;
                } else {
                    k.members = r.nextBoolean() ? null : new NetMember[] {null};
                }
                break;
            case 2:
                if (rd != null) {
                    switch (r.nextInt(4)) {
                        case 0: rd.tcis = r.nextBoolean() ? null : new TCIData[] {null}; break;
                        case 1: rd.stripe_groups = r.nextBoolean() ? null : new StripeGroup[] {null}; break;
                        case 2: rd.policy = r.nextBoolean() ? null : new RoutingPolicy[] {null}; break;
                        default: rd.other_routes_allowed = !rd.other_routes_allowed; break;
                    }
                }
                break;
            case 3:
            case 4: {
                TCIData t = rd == null ? null : pick(r, rd.tcis);
                if (t != null) {
                    switch (r.nextInt(10)) {
                        case 0: t.port = bad(r); break;
                        case 1: t.local_tnode = bad(r); break;
                        case 2: t.local_gnid = bad(r); break;
                        case 3: t.topology_type = bad(r); break;
                        case 4: t.tnode_to_cnode = r.nextBoolean() ? null : ints(r, r.nextInt(16), 256); break;
                        case 5: t.gnid_to_tnode = r.nextBoolean() ? ints(r, 16, 100000) : new int[0]; break;
                        case 6: t.tnode_reachable = r.nextBoolean() ? null : new boolean[r.nextInt(16)]; break;
                        case 7: t.links = r.nextBoolean() ? null : new LinkData[r.nextInt(5)]; break;
                        case 8: if (t.links != null && t.links.length > 0) { t.links[r.nextInt(t.links.length)] = null; } break;
                        default: {
                            LinkData l = pick(r, t.links);
                            if (l != null) {
                                l.remote_gnid = bad(r);
                                l.remote_port = bad(r);
                                l.remote_link_num = bad(r);
                            }
                        }
                    }
                }
                break;
            }
            case 5: {
                StripeGroup g = rd == null ? null : pick(r, rd.stripe_groups);
                if (g != null) {
                    switch (r.nextInt(3)) {
                        case 0: g.group_id = bad(r); break;
                        case 1: g.tcis = r.nextBoolean() ? null : ints(r, r.nextInt(4), 10); break;
                        default: g.tcis = new int[] {1, -1, 2, 3}; break;
                    }
                }
                break;
            }
            case 6:
            case 7: {
                RoutingPolicy p = rd == null ? null : pick(r, rd.policy);
                if (p != null) {
                    Route route = pick(r, p.preferred_routes);
                    switch (r.nextInt(8)) {
                        case 0: p.cnodeid = bad(r); break;
                        case 1: p.preferred_routes = r.nextBoolean() ? null : new Route[] {null}; break;
                        case 2: if (route != null) { route.routing_method = bad(r); } break;
                        case 3: if (route != null) { route.switches = r.nextBoolean() ? null : ints(r, r.nextInt(38), 256); } break;
                        case 4: if (route != null && route.switches != null && route.switches.length > 0) { route.switches[r.nextInt(route.switches.length)] = bad(r); } break;
                        case 5: if (route != null) { route.route_type = bad(r); } break;
                        case 6: if (route != null) { route.tci_id = bad(r); } break;
                        default: if (route != null) { route.stripe_group_id = bad(r); } break;
                    }
                }
                break;
            }
            default: {
                NetMember m = pick(r, k.members);
                if (m != null) {
                    switch (r.nextInt(8)) {
                        case 0: m.cnodeid = bad(r); break;
                        case 1: m.fmnodeid = badLong(r); break;
                        case 2: m.hostname = r.nextBoolean() ? null : "y".repeat(254 + r.nextInt(3)); break;
                        case 3: m.exported_ncslices = r.nextBoolean() ? null : ints(r, 20, 100000); break;
                        case 4: m.imported_ncslices = null; break;
                        case 5: m.comm_ncslice = bad(r); break;
                        case 6: m.comm_offset = badLong(r); break;
                        default: m.local_offset = badLong(r); break;
                    }
                }
            }
        }
    }
}
