import com.kel.tolvane.fabric_management.common.ValuePairIntInt;
import com.kel.tolvane.fabric_management.pmgrs.common.LinkData;
import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.NetMember;
import com.kel.tolvane.fabric_management.pmgrs.common.Route;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat_TCI;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat_TCILink;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingData;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmController;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmTCIData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup;
import com.kel.tolvane.fabric_management.pmgrs.common.TCIData;
import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.NoSuchFileException;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CompletableFuture;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.stream.Stream;

/**
 * Shows the library at work through DIVizira, as an application calls it: configurations
 * written, listed, read back, replaced, installed, enabled and removed; a failure as the
 * application sees it; the live fabric status; the daemon probe.
 *
 * Calls all 16 native methods. Runs only with TRSMCONF_DIR set to a store without any
 * configuration, so that it never writes into a node's own store. System properties:
 * divizira.demo.store (the configuration store folder, to show its files),
 * divizira.demo.daemon (the stand-in door daemon program, which the launchers pass only
 * inside a private mount namespace; without it the probe is asked once).
 */
public final class DiviziraDemo {
    private static final String DOOR_PATH = "/var/hpc/rsm/vuv_odez_door";
    private static final long DAEMON_WAIT_SECONDS = 10;
    private static final String UNKNOWN_USER = "divizira-demo-no-such-user";

    private DiviziraDemo() {
    }

    public static void main(String[] args) throws Exception {
        // The demonstration writes and deletes controllers 0 and 1: never in a node's own
        // store, which the configuration library uses when TRSMCONF_DIR is unset.
        String storeDir = System.getenv("TRSMCONF_DIR");
        if (storeDir == null || storeDir.isEmpty()) {
            System.err.println("DiviziraDemo: set TRSMCONF_DIR to a scratch folder (the divizira-demo"
                    + " command makes one); the demonstration writes and deletes controllers 0 and 1");
            System.exit(2);
        }
        // A store that already holds configurations is someone's: refused before anything
        // is written (a damaged file counts too, so the folder is read, not the library).
        try (Stream<Path> files = Files.list(Path.of(storeDir))) {
            List<String> held = files.map(f -> f.getFileName().toString())
                    .filter(n -> n.matches("controller-[0-9]+\\.conf")).sorted().toList();
            if (!held.isEmpty()) {
                System.err.println("DiviziraDemo: the store " + storeDir + " already holds " + held
                        + "; the demonstration runs only on an empty scratch store and wrote nothing");
                System.exit(2);
            }
        } catch (NoSuchFileException e) {
            // No folder yet: nothing held.
        }
        System.out.println("libdivizira " + DIVizira.version());
        DIVizira.logMessage("divizira demonstration starts");

        section("Write two controllers' configurations");
        DIVizira.initialRsmController(0, sampleConfiguration(0, "rsmctl0.cluster.example", 1));
        DIVizira.initialRsmController(1, sampleConfiguration(1, "rsmctl1.cluster.example", 1));
        System.out.println("controllers with a configuration: " + Arrays.toString(DIVizira.getRsmControllers()));

        section("Read controller 0 back");
        printController(DIVizira.getConfigData(0).controller, "  ");

        section("Replace, install, enable, delete");
        DIVizira.replaceRsmController(0, sampleConfiguration(0, "rsmctl0.cluster.example", 2));
        System.out.println("replaced: controller 0 now has version_stamp "
                + DIVizira.getConfigData(0).controller.version_stamp);
        RsmConfiguration tciList = new RsmConfiguration(null);
        tciList.reconfig_tcis = new int[] {0, 1};
        DIVizira.installRsmController(0, tciList);
        DIVizira.enableRsmController(0, tciList);
        showStoreLines(0, "installed_tcis", "enabled_tcis");
        DIVizira.deleteRsmController(1);
        System.out.println("deleted controller 1; controllers now: " + Arrays.toString(DIVizira.getRsmControllers()));

        section("Failures, as the application sees them");
        try {
            DIVizira.initialRsmController(0, sampleConfiguration(0, "rsmctl0", 3));
        } catch (Exception e) {
            System.out.println("creating controller 0 again: " + e.getMessage().trim());
        }
        try {
            RsmConfiguration bad = sampleConfiguration(2, "rsmctl2", 1);
            bad.controller.cnodeid = 300;
            DIVizira.initialRsmController(2, bad);
        } catch (Exception e) {
            System.out.println("a cnodeid of 300: " + e.getMessage().trim());
        }

        section("Fabric status");
        RsmTCIData_kstat[] tcis = DIVizira.getTcis();
        System.out.println("TCIs in use:");
        System.out.println("  controller  port");
        for (RsmTCIData_kstat t : orEmpty(tcis)) {
            System.out.printf("  %10d  %4d%n", t.controller_id, t.portid);
        }
        printLinks("all links (getLinks())", DIVizira.getLinks());
        printLinks("links of controller 0 (getLinks(-1, 0))", DIVizira.getLinks(-1, 0));
        printLinks("links of TCI port 1 of controller 0 (getLinks(1, 0))", DIVizira.getLinks(1, 0));
        printRoute("node1.cluster.example", DIVizira.getRoute("node1.cluster.example", 0));
        printLinks("links of that route (getRouteLinks)", DIVizira.getRouteLinks("node1.cluster.example", 0));
        printRoute("node3.cluster.example", DIVizira.getRoute("node3.cluster.example", 0));

        section("RSM daemon probe");
        probeDaemon(System.getProperty("divizira.demo.daemon"));

        section("User validation");
        // A user that no shadow database holds: false, and the password is never stored.
        System.out.println("validateUser(\"" + UNKNOWN_USER + "\", ...) = "
                + DIVizira.validateUser(UNKNOWN_USER, "not-a-password"));

        DIVizira.deleteRsmController(0);
        System.out.println();
        System.out.println("done; controllers left: " + Arrays.toString(DIVizira.getRsmControllers()));
    }

    /**
     * The configuration of the sample fabric (examples/fabric.sample): controller 0 leaves by
     * four TCIs (ports 0 to 3), controller 1 by two; the members are node1 (cnode 2), node2
     * (cnode 3) and node3 (cnode 4); tnodes 1 and 2 of each TCI reach node1 and node2.
     */
    static RsmConfiguration sampleConfiguration(int id, String host, long versionStamp) {
        int ntcis = id == 0 ? 4 : 2;
        TCIData[] tcis = new TCIData[ntcis];
        for (int port = 0; port < ntcis; port++) {
            LinkData[] links = {
                new LinkData(true, 20 + port, port % 2, 0),
                new LinkData(port == 0, port == 0 ? 21 : 0, 0, port == 0 ? 1 : 0),
                new LinkData(false, 0, 0, 0),
            };
            tcis[port] = new TCIData(port, port, 10 + port, true, 1,
                    new ValuePairIntInt[] {new ValuePairIntInt(1, 2), new ValuePairIntInt(2, 3)},
                    new ValuePairIntInt[] {new ValuePairIntInt(1, 20 + port), new ValuePairIntInt(2, 30 + port)},
                    new int[] {1, 2}, links);
        }
        StripeGroup[] groups = {new StripeGroup(7, 2, new int[] {0, 1, 0, 0})};
        Route[] routes = {
            new Route(2, 0, 1, new int[38], Route.BY_STRIPE_GROUP, 7, 0),
            new Route(1, 1, 0, new int[38], Route.BY_TCI, 0, 1),
        };
        RoutingPolicy[] policies = {new RoutingPolicy(2, true, false, true, routes)};
        RoutingData routing = new RoutingData(true, tcis, groups, policies);
        NetMember[] members = new NetMember[3];
        for (int m = 0; m < members.length; m++) {
            members[m] = new NetMember(m + 2, 1000 + m, "node" + (m + 1) + ".cluster.example", new int[] {m + 1},
                    new int[] {m + 2, m + 3}, m + 1, 0x10000L * m, 0x20000L * m);
        }
        RsmController controller = new RsmController(1, id, 500 + id, host, versionStamp, 1, routing, members);
        return new RsmConfiguration(controller);
    }

    static void printController(RsmController c, String in) {
        System.out.println(in + "RsmController " + c.controller_id + ": host " + c.hostname + ", cnode " + c.cnodeid
                + ", fmnode " + c.fmnode_id + ", protocol " + c.config_protocol_version + ", version_stamp "
                + c.version_stamp);
        RoutingData r = c.routing;
        System.out.println(in + "  routing (other routes allowed: " + r.other_routes_allowed + ")");
        for (TCIData t : r.tcis) {
            StringBuilder reach = new StringBuilder();
            for (int i = 0; i < TCIData.NTNODES; i++) {
                if (t.tnode_reachable[i]) {
                    reach.append(' ').append(i).append("->cnode ").append(t.tnode_to_cnode[i]);
                }
            }
            System.out.println(in + "    TCI port " + t.port + ": tnode " + t.local_tnode + ", gnid " + t.local_gnid
                    + ", topology " + t.topology_type + ", reachable:" + reach);
            for (int l = 0; l < t.links.length; l++) {
                LinkData k = t.links[l];
                System.out.println(in + "      link " + l + ": " + (k.present
                        ? "to gnid " + k.remote_gnid + " port " + k.remote_port + " link " + k.remote_link_num
                        : "absent"));
            }
        }
        for (StripeGroup g : r.stripe_groups) {
            System.out.println(in + "    stripe group " + g.group_id + ": " + g.ntcis + " TCIs " + Arrays.toString(g.tcis));
        }
        for (RoutingPolicy p : r.policy) {
            System.out.println(in + "    policy toward cnode " + p.cnodeid + " (balanced " + p.tcis_balanced
                    + ", striping important " + p.striping_important + ", forwarding " + p.forwarding_allowed + ")");
            for (Route route : p.preferred_routes) {
                System.out.println(in + "      route via " + (route.route_type == Route.BY_TCI
                        ? "TCI " + route.tci_id : "stripe group " + route.stripe_group_id) + ", striping level "
                        + route.striping_level + ", method " + route.routing_method);
            }
        }
        System.out.println(in + "  members");
        for (NetMember m : c.members) {
            System.out.println(in + "    cnode " + m.cnodeid + " " + m.hostname + ": fmnode " + m.fmnodeid
                    + ", exported " + Arrays.toString(m.exported_ncslices) + ", imported "
                    + Arrays.toString(m.imported_ncslices) + ", comm slice " + m.comm_ncslice);
        }
    }

    static void printLinks(String title, LinkData_kstat[] links) {
        System.out.println(title + ":");
        if (links == null) {
            System.out.println("  (none)");
            return;
        }
        System.out.println("  cont  tci  link  -> cnode  tnode  tci  link  status");
        for (LinkData_kstat l : links) {
            System.out.printf("  %4d  %3d  %4d     %5d  %5d  %3d  %4d  %6d%n", l.controller_id, l.local_tci_port,
                    l.local_link, l.remote_cnodeid, l.remote_tnodeid, l.remote_tci_port, l.remote_link, l.status);
        }
    }

    static void printRoute(String host, RouteData_kstat route) {
        System.out.println("route toward " + host + " through controller 0:");
        if (route == null) {
            System.out.println("  (none)");
            return;
        }
        System.out.println("  state " + route.route_state + ", " + route.ntcis + " TCIs");
        for (RouteData_kstat_TCI t : route.tcis) {
            StringBuilder links = new StringBuilder();
            for (RouteData_kstat_TCILink l : t.links) {
                links.append(" (").append(l.link_info_a).append(',').append(l.link_info_b).append(',')
                        .append(l.link_info_c).append(')');
            }
            System.out.println("  TCI " + t.tci_info_a + "/" + t.tci_info_b + ": " + t.nlinks + " links" + links);
        }
    }

    static void probeDaemon(String daemon) throws Exception {
        if (daemon == null) {
            System.out.println("RSMConfigLocked() = " + DIVizira.RSMConfigLocked() + " (no daemon started)");
            return;
        }
        Process p = new ProcessBuilder(daemon, "--unlink-on-exit", DOOR_PATH).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        try {
            // The daemon prints its process id once it listens; a daemon that neither
            // prints nor exits is given up on after a while.
            BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.US_ASCII));
            CompletableFuture<String> pidLine = CompletableFuture.supplyAsync(() -> {
                try {
                    return out.readLine();
                } catch (IOException e) {
                    return null;
                }
            });
            String pid;
            try {
                pid = pidLine.get(DAEMON_WAIT_SECONDS, TimeUnit.SECONDS);
            } catch (TimeoutException e) {
                pid = null;
            }
            if (pid == null) {
                System.out.println("the daemon did not start within " + DAEMON_WAIT_SECONDS + " s");
                return;
            }
            System.out.println("daemon running:  RSMConfigLocked() = " + DIVizira.RSMConfigLocked());
        } finally {
            p.destroy();
            if (!p.waitFor(DAEMON_WAIT_SECONDS, TimeUnit.SECONDS)) {
                p.destroyForcibly().waitFor();
            }
        }
        System.out.println("daemon stopped:  RSMConfigLocked() = " + DIVizira.RSMConfigLocked());
    }

    static void showStoreLines(int id, String... keys) throws IOException {
        String store = System.getProperty("divizira.demo.store");
        if (store == null) {
            return;
        }
        List<String> lines = Files.readAllLines(Path.of(store, "controller-" + id + ".conf"));
        for (String line : lines) {
            for (String key : keys) {
                if (line.startsWith(key)) {
                    System.out.println("store: " + line);
                }
            }
        }
    }

    static <T> List<T> orEmpty(T[] array) {
        return array == null ? List.of() : Arrays.asList(array);
    }

    static void section(String title) {
        System.out.println();
        System.out.println("== " + title);
    }
}
