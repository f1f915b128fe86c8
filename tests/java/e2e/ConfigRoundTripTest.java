package e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kel.tolvane.fabric_management.pmgrs.common.LinkData;
import com.kel.tolvane.fabric_management.pmgrs.common.NetMember;
import com.kel.tolvane.fabric_management.pmgrs.common.Route;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingData;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmController;
import com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup;
import com.kel.tolvane.fabric_management.pmgrs.common.TCIData;
import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * A configuration written with initialRsmController comes back from getConfigData through
 * the configuration store equal to the original, field by field, except where the trip
 * loses information. Those exceptions, and only those, are applied to the original by
 * {@link #afterTrip} before the comparison:
 * <ul>
 * <li>host names come back cut at their first ".";</li>
 * <li>tnode_to_cnode and gnid_to_tnode come back only at the tnodes that are reachable, 0
 * elsewhere (the pairs are selected by reachability);</li>
 * <li>a link that is not present comes back with 0 in its three remote fields (they are
 * not written);</li>
 * <li>a route comes back with 0 in the id that its route_type does not name;</li>
 * <li>ncslice lists come back as eight entries, padded with 0;</li>
 * <li>reconfig_tcis is not part of a stored configuration and comes back null.</li>
 * </ul>
 */
class ConfigRoundTripTest {
    private static final int NTNODES = 16;
    private static final int NSWITCHES = 38;
    private static final int NNCSLICES = 8;

    static TCIData tci(int i) {
        LinkData[] links = {
            new LinkData(true, 65535 - i, Integer.MAX_VALUE - i, i),
            new LinkData(false, 17, 18, 19),
            new LinkData(true, i, 3 * i, 2),
        };
        TCIData t = new TCIData(i == 0 ? Integer.MAX_VALUE : 100 + i, i % 256, 65535 - i, i % 2 == 0, i % 3,
                null, null, null, links);
        for (int j = 0; j < NTNODES; j++) {
            t.tnode_to_cnode[j] = (16 * i + j + 1) % 256;
            t.gnid_to_tnode[j] = 255 - (j + i) % 256;
            t.tnode_reachable[j] = (j + i) % 3 != 1;
        }
        return t;
    }

    static int[] switches(int seed) {
        int[] s = new int[NSWITCHES];
        for (int j = 0; j < NSWITCHES; j++) {
            s[j] = (j * 7 + seed) % 256;
        }
        return s;
    }

    static RoutingPolicy policy(int p, int nroutes) {
        Route[] routes = new Route[p % 4 == 3 ? 0 : nroutes];
        for (int r = 0; r < routes.length; r++) {
            boolean byTci = r % 2 == 0;
            routes[r] = new Route(r - 1, r % 2, 40 + r, switches(p + r), byTci ? Route.BY_TCI : Route.BY_STRIPE_GROUP,
                    500 + r, 600 + r);
        }
        return new RoutingPolicy(255 - p % 256, p % 2 == 0, p % 3 == 0, p % 5 != 0, routes);
    }

    static NetMember member(int k) {
        String hostname = k == 1 ? "x".repeat(254) : k % 4 == 2 ? "plain" + k : "m-" + k + ".rack" + k % 7 + ".example";
        int[] exported = k % 3 == 0 ? new int[] {255, k % 256, 0, 1, 2, 3, 4, 128} : new int[] {k % 256, 9};
        int[] imported = k % 5 == 0 ? new int[0] : new int[] {7, 6, 5};
        return new NetMember(k % 256, k == 2 ? Long.MAX_VALUE : 1000L + k, hostname, exported, imported, (k * 3) % 256,
                (1L << 40) + k, 4096L * k);
    }

    static RsmConfiguration configuration(int id, int ntcis, int ngroups, int npolicies, int nroutes, int nmembers) {
        TCIData[] tcis = new TCIData[ntcis];
        for (int i = 0; i < ntcis; i++) {
            tcis[i] = tci(i);
        }
        StripeGroup[] groups = new StripeGroup[ngroups];
        for (int g = 0; g < ngroups; g++) {
            groups[g] = new StripeGroup(g == 0 ? Integer.MAX_VALUE : 40 + g, g - 1, new int[] {g, 2 * g, 3 * g, 77});
        }
        RoutingPolicy[] policies = new RoutingPolicy[npolicies];
        for (int p = 0; p < npolicies; p++) {
            policies[p] = policy(p, nroutes);
        }
        NetMember[] members = new NetMember[nmembers];
        for (int k = 0; k < nmembers; k++) {
            members[k] = member(k);
        }
        RoutingData routing = new RoutingData(true, tcis, groups, policies);
        RsmController c = new RsmController(Integer.MAX_VALUE, id, Long.MIN_VALUE, "ctl-" + id + ".example.com",
                Long.MAX_VALUE, 200, routing, members);
        RsmConfiguration conf = new RsmConfiguration(c);
        conf.reconfig_tcis = new int[] {1, 2};
        return conf;
    }

    /** The original as the trip gives it back: the listed exceptions applied in place. */
    static RsmConfiguration afterTrip(RsmConfiguration conf) {
        conf.reconfig_tcis = null;
        RsmController c = conf.controller;
        c.hostname = cut(c.hostname);
        for (TCIData t : c.routing.tcis) {
            for (int j = 0; j < NTNODES; j++) {
                if (!t.tnode_reachable[j]) {
                    t.tnode_to_cnode[j] = 0;
                    t.gnid_to_tnode[j] = 0;
                }
            }
            for (LinkData l : t.links) {
                if (!l.present) {
                    l.remote_gnid = 0;
                    l.remote_port = 0;
                    l.remote_link_num = 0;
                }
            }
        }
        for (RoutingPolicy p : c.routing.policy) {
            for (Route r : p.preferred_routes) {
                if (r.route_type == Route.BY_TCI) {
                    r.stripe_group_id = 0;
                } else {
                    r.tci_id = 0;
                }
            }
        }
        for (NetMember m : c.members) {
            m.hostname = cut(m.hostname);
            m.exported_ncslices = Arrays.copyOf(m.exported_ncslices, NNCSLICES);
            m.imported_ncslices = Arrays.copyOf(m.imported_ncslices, NNCSLICES);
        }
        return conf;
    }

    static String cut(String hostname) {
        int dot = hostname.indexOf('.');
        return dot < 0 ? hostname : hostname.substring(0, dot);
    }

    /** One "path = value" line for every leaf of the object tree, in field order. */
    static List<String> leaves(Object o) throws IllegalAccessException {
        List<String> out = new ArrayList<>();
        leaves(o, "", out);
        return out;
    }

    private static void leaves(Object o, String path, List<String> out) throws IllegalAccessException {
        if (o == null || o instanceof String || o instanceof Number || o instanceof Boolean) {
            out.add(path + " = " + (o instanceof String ? "\"" + o + "\"" : o));
        } else if (o.getClass().isArray()) {
            out.add(path + ".length = " + Array.getLength(o));
            for (int i = 0; i < Array.getLength(o); i++) {
                leaves(Array.get(o, i), path + "[" + i + "]", out);
            }
        } else {
            out.add(path + " : " + o.getClass().getName());
            for (Field f : o.getClass().getFields()) {
                if (!Modifier.isStatic(f.getModifiers())) {
                    leaves(f.get(o), path + "." + f.getName(), out);
                }
            }
        }
    }

    /** Writes the configuration under a fresh id, reads it back, compares. */
    static void roundTrip(int id, int ntcis, int ngroups, int npolicies, int nroutes, int nmembers) throws Exception {
        clear(id);
        DIVizira.initialRsmController(id, configuration(id, ntcis, ngroups, npolicies, nroutes, nmembers));
        long mark = NativeLog.mark();
        RsmConfiguration read = DIVizira.getConfigData(id);
        assertEquals(List.of(), NativeLog.messagesSince(mark));
        assertNotNull(read);
        RsmConfiguration expected = afterTrip(configuration(id, ntcis, ngroups, npolicies, nroutes, nmembers));
        assertSameLeaves(leaves(expected), leaves(read));
    }

    /** Fails on the first leaf that differs, naming it, rather than printing both trees. */
    static void assertSameLeaves(List<String> expected, List<String> actual) {
        int n = Math.min(expected.size(), actual.size());
        for (int i = 0; i < n; i++) {
            assertEquals(expected.get(i), actual.get(i), "first difference, leaf " + i);
        }
        assertEquals(expected.size(), actual.size(), "number of leaves");
    }

    static void clear(int id) throws Exception {
        for (int listed : DIVizira.getRsmControllers()) {
            if (listed == id) {
                DIVizira.deleteRsmController(id);
            }
        }
    }

    @Test
    void richConfigurationComesBackFieldByField() throws Exception {
        roundTrip(3, 3, 2, 4, 3, 6);
    }

    @Test
    void emptyLevelsComeBackAsEmptyArrays() throws Exception {
        roundTrip(5, 0, 0, 0, 0, 0);
    }

    @Test
    void thousandMembersAndSixtyFourTcisComeBack() throws Exception {
        roundTrip(4, 64, 4, 8, 3, 1000);
    }

    @Test
    void controllersWithAConfigurationAreListedAscending() throws Exception {
        for (int id : DIVizira.getRsmControllers()) {
            DIVizira.deleteRsmController(id);
        }
        long mark = NativeLog.mark();
        assertArrayEquals(new int[0], DIVizira.getRsmControllers());
        assertEquals(List.of(), NativeLog.messagesSince(mark));
        DIVizira.initialRsmController(12, configuration(12, 1, 0, 0, 0, 1));
        DIVizira.initialRsmController(9, configuration(9, 1, 1, 1, 1, 2));
        assertArrayEquals(new int[] {9, 12}, DIVizira.getRsmControllers());
        DIVizira.deleteRsmController(12);
        assertArrayEquals(new int[] {9}, DIVizira.getRsmControllers());
    }

    @Test
    void missingConfigurationIsRaised() throws Exception {
        clear(11);
        String text = "divizira: Error Getting Configuration for Controller ID 11\n";
        long mark = NativeLog.mark();
        Exception e = assertThrows(Exception.class, () -> DIVizira.getConfigData(11));
        assertEquals(Exception.class, e.getClass());
        assertEquals(text, e.getMessage());
        assertEquals(List.of(text), NativeLog.messagesSince(mark));
    }

    /** The store names a damaged file, its line and the reason; the library raises and logs as before. */
    @Test
    void damagedFileIsNamedByTheStoreAndRaisedAsBefore() throws Exception {
        clear(11);
        Path file = Path.of(System.getenv("TRSMCONF_DIR"), "controller-11.conf");
        Files.writeString(file, "trsmconf-format 3\n");
        try {
            String text = "divizira: Error Getting Configuration for Controller ID 11\n";
            long mark = NativeLog.mark();
            Exception e = assertThrows(Exception.class, () -> DIVizira.getConfigData(11));
            assertEquals(text, e.getMessage());
            String log = NativeLog.since(mark);
            String storeLine = "trsmconf: " + file + ":1: expected \"trsmconf-format 1\"\n";
            assertTrue(log.startsWith(storeLine), log);
            String libraryLine = log.substring(storeLine.length());
            assertTrue(NativeLog.STAMP.matcher(libraryLine).lookingAt(), log);
            assertEquals(text, NativeLog.STAMP.matcher(libraryLine).replaceFirst(""));
        } finally {
            Files.delete(file);
        }
    }
}
