package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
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
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import org.junit.jupiter.api.Test;

/**
 * The configuration commands from Java through System.loadLibrary against the real store
 * in the runner's fresh TRSMCONF_DIR: what they write there, and what they raise.
 */
class ConfigCommandsTest {
    static Path store() {
        return Path.of(System.getenv("TRSMCONF_DIR"));
    }

    static Path file(int id) {
        return store().resolve("controller-" + id + ".conf");
    }

    static List<String> lines(int id) throws IOException {
        return Files.readAllLines(file(id));
    }

    static String line(int id, String key) throws IOException {
        return lines(id).stream().filter(l -> l.startsWith(key + " ") || l.equals(key)).findFirst()
                .orElseThrow(() -> new AssertionError("no " + key + " line in " + file(id)));
    }

    static long count(int id, String key) throws IOException {
        return lines(id).stream().filter(l -> l.startsWith(key + " ")).count();
    }

    static TCIData tci(int i) {
        LinkData[] links = {new LinkData(true, 4, 5, 1), new LinkData(false, -1, -1, -1), new LinkData(true, 6, 7, 2)};
        TCIData t = new TCIData(10 + i, 1 + i, 3, true, 1, null, null, new int[] {0, 2}, links);
        t.tnode_to_cnode[1] = 9;
        return t;
    }

    static RsmConfiguration configuration(int id, String hostname, int nmembers) {
        Route byTci = new Route(1, 0, 2, new int[38], Route.BY_TCI, -1, 11);
        Route byGroup = new Route(2, 1, 0, new int[40], Route.BY_STRIPE_GROUP, 70, -1);
        RoutingPolicy policy = new RoutingPolicy(1, true, false, true, new Route[] {byTci, byGroup});
        RoutingData routing = new RoutingData(true, new TCIData[] {tci(0), tci(1)},
                new StripeGroup[] {new StripeGroup(70, 2, new int[] {10, 11, 0, 0})}, new RoutingPolicy[] {policy});
        NetMember[] members = new NetMember[nmembers];
        for (int k = 0; k < nmembers; k++) {
            members[k] = new NetMember(k % 256, 1000 + k, "n" + k + ".fabric.example", new int[] {1, 2},
                    new int[] {300}, 4, 1L << 33, k);
        }
        return new RsmConfiguration(new RsmController(1, id, -5, hostname, 7, 2, routing, members));
    }

    static RsmConfiguration tcis(int... ids) {
        RsmConfiguration c = new RsmConfiguration(null);
        c.reconfig_tcis = ids;
        return c;
    }

    static Exception raised(org.junit.jupiter.api.function.Executable call) {
        Exception e = assertThrows(Exception.class, call);
        assertEquals(Exception.class, e.getClass());
        return e;
    }

    @Test
    void createReplaceInstallEnableAndDelete() throws Exception {
        long mark = NativeLog.mark();
        DIVizira.initialRsmController(3, configuration(3, "ctl-3.example.com", 2));
        assertTrue(line(3, "controller").contains(" controller_id=3 "));
        assertTrue(line(3, "controller").contains(" hostname=\"ctl-3\" "), line(3, "controller"));
        assertTrue(line(3, "controller").contains(" fmnodeid=-5 "));
        assertEquals(2, count(3, "tci"));
        assertEquals(6, count(3, "link"));
        assertEquals(2, count(3, "route"));
        assertTrue(lines(3).contains(
                "route striping_level=1 routing_method=0 nswitches=2 switches=" + zeros(38) + " route_type=2 tci_id=11"));
        assertTrue(lines(3).stream().anyMatch(l -> l.startsWith("route ") && l.endsWith(" route_type=1 stripe_group_id=70")));
        assertEquals(2, count(3, "member"));
        assertTrue(lines(3).stream().anyMatch(l -> l.startsWith("member cnodeid=1 fmnodeid=1001 hostname=\"n1\" "
                + "exported_ncslices=1,2,0,0,0,0,0,0 imported_ncslices=44,0,0,0,0,0,0,0 ")));
        assertEquals("installed_tcis 0", line(3, "installed_tcis"));

        DIVizira.replaceRsmController(3, configuration(3, "ctl-3b.other.net", 3));
        assertTrue(line(3, "controller").contains(" hostname=\"ctl-3b\" "));
        assertEquals(3, count(3, "member"));

        DIVizira.installRsmController(3, tcis(10, 11));
        assertEquals("installed_tcis 2 10 11", line(3, "installed_tcis"));
        DIVizira.enableRsmController(3, tcis(11));
        assertEquals("enabled_tcis 1 11", line(3, "enabled_tcis"));
        assertEquals("installed_tcis 2 10 11", line(3, "installed_tcis"));
        DIVizira.installRsmController(3, tcis());
        assertEquals("installed_tcis 0", line(3, "installed_tcis"));

        DIVizira.deleteRsmController(3);
        assertFalse(Files.exists(file(3)));
        // Success is silent: only the reader's progress lines were logged.
        for (String message : NativeLog.messagesSince(mark)) {
            assertFalse(message.contains("failed") || message.startsWith("ERROR"), message);
        }
    }

    static String zeros(int n) {
        return java.util.Collections.nCopies(n, "0").stream().collect(Collectors.joining(","));
    }

    @Test
    void secondInitialOnOneIdRaisesEexist() throws Exception {
        DIVizira.initialRsmController(4, configuration(4, "ctl-4", 1));
        List<String> before = lines(4);
        long mark = NativeLog.mark();
        Exception e = raised(() -> DIVizira.initialRsmController(4, configuration(4, "other", 1)));
        String expected = "divizira: trsm_initial_config failed. errno = 17\n";
        assertEquals(expected, e.getMessage());
        List<String> log = NativeLog.messagesSince(mark);
        assertEquals(expected, log.get(log.size() - 1));
        assertEquals(before, lines(4), "the stored configuration is unchanged");
        DIVizira.deleteRsmController(4);
    }

    @Test
    void commandsOnAControllerWithoutConfiguration() throws Exception {
        long mark = NativeLog.mark();
        Exception e = raised(() -> DIVizira.replaceRsmController(5, configuration(5, "ctl-5", 1)));
        assertEquals("errno = 2\n", e.getMessage());
        List<String> log = NativeLog.messagesSince(mark);
        assertEquals(List.of("divizira: trsm_replace_config failed\n",
                "divizira: replaceRsmController failed, controller id = 5\n", "errno = 2\n"),
                log.subList(log.size() - 3, log.size()));

        e = raised(() -> DIVizira.installRsmController(5, tcis(1)));
        assertEquals("divizira: installRsmController failed, controller id = 5 with status = 2", e.getMessage());
        e = raised(() -> DIVizira.enableRsmController(5, tcis(1)));
        assertEquals("ERROR: enableRsmController failed, controller id = 5 with status = 2", e.getMessage());
        e = raised(() -> DIVizira.deleteRsmController(5));
        assertEquals("ERROR: deleteRsmController failed with errno = 2\n", e.getMessage());
        assertFalse(Files.exists(file(5)));
    }

    @Test
    void refusedConfigurationWritesNothing() throws Exception {
        RsmConfiguration c = configuration(6, "ctl-6", 1);
        c.controller.routing.tcis[1].topology_type = 3;
        long mark = NativeLog.mark();
        Exception e = raised(() -> DIVizira.initialRsmController(6, c));
        assertEquals("divizira: initialRsmController failed, controller id = 6\n", e.getMessage());
        List<String> log = NativeLog.messagesSince(mark);
        assertEquals(List.of("divizira: Value out of vaild range for enum [topology_type]\n",
                "divizira: build_controller failed\n", "divizira: initialRsmController failed, controller id = 6\n"),
                log.subList(log.size() - 3, log.size()));
        assertFalse(Files.exists(file(6)));
    }

    // The runner fails the test if -Xcheck:jni reports anything during the run.
    @Test
    void tenThousandMembersAreWritten() throws Exception {
        DIVizira.initialRsmController(7, configuration(7, "big", 10_000));
        assertTrue(line(7, "controller").contains(" nmembers=10000"));
        assertEquals(10_000, count(7, "member"));
        DIVizira.replaceRsmController(7, configuration(7, "big", 10_000));
        assertEquals(10_000, count(7, "member"));
        DIVizira.deleteRsmController(7);
    }
}
