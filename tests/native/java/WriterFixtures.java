import com.kel.tolvane.fabric_management.pmgrs.common.LinkData;
import com.kel.tolvane.fabric_management.pmgrs.common.NetMember;
import com.kel.tolvane.fabric_management.pmgrs.common.Route;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingData;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmController;
import com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup;
import com.kel.tolvane.fabric_management.pmgrs.common.TCIData;

/**
 * Java configurations for the native tests of the writing side. rich() gives values
 * that the tests know by formula (see the comments); variant() changes one thing.
 */
public final class WriterFixtures {
    private WriterFixtures() {
    }

    /**
     * TCI i (below 200): port 100+i, tnode 10+i, gnid 65541+i (stored 5+i), striping i even,
     * topology i % 3, tnode_to_cnode[j] (16i+j) % 256, gnid_to_tnode[j] 255-j-i, tnode j
     * reachable when (j+i) % 3 == 0.
     */
    static TCIData tci(int i) {
        LinkData[] links = {
            new LinkData(true, 70000 + i, 2 + i, 1 + i), // gnid stored as (70000+i) & 0xffff
            new LinkData(false, -1, -1, -1), // not present: remote fields never read
            new LinkData(true, 3 + i, 4 + i, 5 + i),
        };
        TCIData t = new TCIData(100 + i, 10 + i, 65541 + i, i % 2 == 0, i % 3, null, null, null, links);
        // 20 entries: only the first 16 are read.
        t.tnode_to_cnode = new int[20];
        for (int j = 0; j < 20; j++) {
            t.tnode_to_cnode[j] = j < 16 ? (16 * i + j) % 256 : 999;
        }
        for (int j = 0; j < 16; j++) {
            t.gnid_to_tnode[j] = 255 - j - i;
            t.tnode_reachable[j] = (j + i) % 3 == 0;
        }
        return t;
    }

    /** Stripe group g: id 40+g, ntcis 9 (never checked), tcis {1+g, 2+g, 3+g, 4+g, 77}. */
    static StripeGroup stripeGroup(int g) {
        return new StripeGroup(40 + g, 9, new int[] {1 + g, 2 + g, 3 + g, 4 + g, 77});
    }

    /** switches[j] = (j * 6 + seed) % 256, n of them. */
    static int[] switches(int n, int seed) {
        int[] s = new int[n];
        for (int j = 0; j < n; j++) {
            s[j] = (j * 6 + seed) % 256;
        }
        return s;
    }

    /**
     * Policy 0: cnode 11, balanced, not striping, forwarding, two routes: by TCI (level -3,
     * method 1, nswitches 50, 40 switches seed 0, tci 101, a negative stripe group id that
     * is not read) and by stripe group (level 2, method 0, nswitches 0, 38 switches seed 1,
     * group 41, a negative tci id that is not read). Policy 1: cnode 12, the flags the
     * other way round, no routes (null).
     */
    static RoutingPolicy policy(int p) {
        if (p % 2 == 1) {
            return new RoutingPolicy(12, false, true, false, null);
        }
        Route byTci = new Route(-3, 1, 50, switches(40, 0), Route.BY_TCI, -9, 101);
        Route byGroup = new Route(2, 0, 0, switches(38, 1), Route.BY_STRIPE_GROUP, 41, -7);
        return new RoutingPolicy(11, true, false, true, new Route[] {byTci, byGroup});
    }

    /**
     * Member k: cnode 20+k, fmnodeid 1000+k, "node-k.rack1.example.com", exported per k % 3:
     * {1,2,3} / {300,5,...,13} (ten) / {}, imported {k, 256+k}, comm ncslice 100+k % 100,
     * comm offset 2^40+k, local offset 4096*k.
     */
    static NetMember member(int k) {
        int[][] exported = {{1, 2, 3}, {300, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {}};
        return new NetMember(20 + k % 200, 1000 + k, "node-" + k + ".rack1.example.com", exported[k % 3],
                new int[] {k % 256, 256 + k % 256}, 100 + k % 100, (1L << 40) + k, 4096L * k);
    }

    static RsmConfiguration build(int ntcis, int ngroups, int npolicies, int nmembers) {
        TCIData[] tcis = new TCIData[ntcis];
        for (int i = 0; i < ntcis; i++) {
            tcis[i] = tci(i);
        }
        StripeGroup[] groups = new StripeGroup[ngroups];
        for (int g = 0; g < ngroups; g++) {
            groups[g] = stripeGroup(g);
        }
        RoutingPolicy[] policies = new RoutingPolicy[npolicies];
        for (int p = 0; p < npolicies; p++) {
            policies[p] = policy(p);
        }
        NetMember[] members = new NetMember[nmembers];
        for (int k = 0; k < nmembers; k++) {
            members[k] = member(k);
        }
        RoutingData routing = new RoutingData(true, tcis, groups, policies);
        RsmController c = new RsmController(3, 7, -5L, "ctl-a.example.com", 1234567890123L, 200, routing, members);
        return new RsmConfiguration(c);
    }

    /** Controller 7, "ctl-a.example.com": 3 TCIs, 2 stripe groups, 2 policies, 3 members. */
    public static RsmConfiguration rich() {
        return build(3, 2, 2, 3);
    }

    /** The rich shape at scale. */
    public static RsmConfiguration large(int ntcis, int npolicies, int nmembers) {
        return build(ntcis, 2, npolicies, nmembers);
    }

    /** Controller 7 with one TCI, no stripe group or policy, and one member. */
    public static RsmConfiguration small() {
        return build(1, 0, 0, 1);
    }

    /** A configuration object carrying only the TCI list. */
    public static RsmConfiguration tciList(int[] ids) {
        RsmConfiguration c = new RsmConfiguration(null);
        c.reconfig_tcis = ids;
        return c;
    }

    public static RsmConfiguration hostnames(String controller, String member) {
        RsmConfiguration c = small();
        c.controller.hostname = controller;
        c.controller.members[0].hostname = member;
        return c;
    }

    /** rich() with one change, by name. */
    public static RsmConfiguration variant(String name) {
        RsmConfiguration c = rich();
        RsmController ctl = c.controller;
        RoutingData r = ctl.routing;
        switch (name) {
            case "controller-null": c.controller = null; break;
            case "routing-null": ctl.routing = null; break;
            case "members-null": ctl.members = null; break;
            case "members-empty": ctl.members = new NetMember[0]; break;
            case "routing-levels-empty": r.tcis = null; r.stripe_groups = new StripeGroup[0]; r.policy = null; break;
            case "controller-hostname-null": ctl.hostname = null; break;
            case "controller-cnodeid-256": ctl.cnodeid = 256; break;
            case "controller-fmnode-id-negative": ctl.fmnode_id = -1; break;
            case "version-stamp-negative": ctl.version_stamp = -2; break;
            case "tci-two-links": r.tcis[1].links = new LinkData[] {r.tcis[1].links[0], r.tcis[1].links[1]}; break;
            case "tci-null-links": r.tcis[1].links = null; break;
            case "tci-null-element": r.tcis[2] = null; break;
            case "tci-null-link-element": r.tcis[0].links[2] = null; break;
            case "topology-3": r.tcis[1].topology_type = 3; break;
            case "local-gnid-negative": r.tcis[0].local_gnid = -1; break;
            case "tnode-to-cnode-short": r.tcis[0].tnode_to_cnode = new int[15]; break;
            case "tnode-to-cnode-null": r.tcis[0].tnode_to_cnode = null; break;
            case "gnid-to-tnode-300": r.tcis[2].gnid_to_tnode[4] = 300; break;
            case "reachable-short": r.tcis[0].tnode_reachable = new boolean[4]; break;
            case "link-remote-port-negative": r.tcis[0].links[2].remote_port = -1; break;
            case "stripe-tcis-short": r.stripe_groups[1].tcis = new int[] {1, 2, 3}; break;
            case "stripe-tcis-negative": r.stripe_groups[0].tcis[2] = -4; break;
            case "route-type-0": r.policy[0].preferred_routes[1].route_type = 0; break;
            case "route-type-3": r.policy[0].preferred_routes[1].route_type = 3; break;
            case "routing-method-2": r.policy[0].preferred_routes[0].routing_method = 2; break;
            case "switches-short": r.policy[0].preferred_routes[0].switches = new int[37]; break;
            case "route-tci-id-negative": r.policy[0].preferred_routes[0].tci_id = -1; break;
            case "policy-cnodeid-negative": r.policy[1].cnodeid = -1; break;
            case "member-null-element": ctl.members[1] = null; break;
            case "member-hostname-null": ctl.members[2].hostname = null; break;
            case "member-fmnodeid-negative": ctl.members[0].fmnodeid = -1; break;
            case "member-ncslices-null": ctl.members[1].imported_ncslices = null; break;
            case "comm-ncslice-256": ctl.members[0].comm_ncslice = 256; break;
            case "local-offset-negative": ctl.members[2].local_offset = -1; break;
            default: throw new IllegalArgumentException("no variant " + name);
        }
        return c;
    }

    /** Five members, the third refused at its comm_ncslice (after its ncslices were read). */
    public static RsmConfiguration thirdOfFiveFails() {
        RsmConfiguration c = build(1, 0, 0, 5);
        c.controller.members[2].comm_ncslice = 256;
        return c;
    }
}
