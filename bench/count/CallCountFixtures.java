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

/**
 * Configurations for the JNI call count (divizira_call_counts): the elements of the bench's
 * trees (the bench builds its TCIs and members here too), in numbers that differ by one
 * element of one kind, so that the difference of two counts is what one element costs.
 * Every field is in range.
 */
public final class CallCountFixtures {
    private CallCountFixtures() {
    }

    /** TCI t: two links present, one absent, four reachable tnodes. */
    static TCIData tci(int t) {
        ValuePairIntInt[] reach = new ValuePairIntInt[4];
        ValuePairIntInt[] gnids = new ValuePairIntInt[4];
        int[] list = new int[4];
        for (int k = 0; k < 4; k++) {
            int tnode = (t + 3 * k) % TCIData.NTNODES;
            reach[k] = new ValuePairIntInt(tnode, (t + k) % 256);
            gnids[k] = new ValuePairIntInt(tnode, (tnode + 1) % TCIData.NTNODES);
            list[k] = tnode;
        }
        LinkData[] links = {new LinkData(true, t + 1, t % 4, 0), new LinkData(true, t + 2, (t + 1) % 4, 1),
            new LinkData(false, 0, 0, 0)};
        return new TCIData(t, t % 16, 1000 + t, t % 2 == 0, t % 3, reach, gnids, list, links);
    }

    /** Route r: 38 switches, by TCI for even r, by stripe group for odd r. */
    static Route route(int r) {
        int[] switches = new int[38];
        for (int s = 0; s < switches.length; s++) {
            switches[s] = (r * 38 + s) % 256;
        }
        return r % 2 == 0 ? new Route(1, 0, 2, switches, Route.BY_TCI, 0, r)
                : new Route(2, 1, 3, switches, Route.BY_STRIPE_GROUP, r, 0);
    }

    static NetMember member(int m) {
        return new NetMember(m % 256, 5000L + m, String.format(java.util.Locale.ROOT, "node%05d.bench.example", m),
                new int[] {1, 2, 3, m % 256}, new int[] {4, 5}, m % 256, 4096L * m, 65536L + m);
    }

    /** One policy holding all the routes. */
    public static RsmConfiguration configuration(int nmembers, int ntcis, int ngroups, int nroutes) {
        TCIData[] tcis = new TCIData[ntcis];
        for (int t = 0; t < ntcis; t++) {
            tcis[t] = tci(t);
        }
        StripeGroup[] groups = new StripeGroup[ngroups];
        for (int g = 0; g < ngroups; g++) {
            groups[g] = new StripeGroup(g, 4, new int[] {4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3});
        }
        Route[] routes = new Route[nroutes];
        for (int r = 0; r < nroutes; r++) {
            routes[r] = route(r);
        }
        RoutingPolicy[] policies = {new RoutingPolicy(1, true, true, false, routes)};
        NetMember[] members = new NetMember[nmembers];
        for (int m = 0; m < nmembers; m++) {
            members[m] = member(m);
        }
        RoutingData routing = new RoutingData(true, tcis, groups, policies);
        return new RsmConfiguration(
                new RsmController(1, 0, 42L, "rsmctl0.bench.example", 7L, 1, routing, members));
    }
}
