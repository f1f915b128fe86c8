package e2e;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat_TCI;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmTCIData_kstat;
import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;

/** The fabric status queries against the stand-in statistics library and a fabric file. */
class StatusQueriesTest {
    static final Path FABRIC = Path.of(System.getenv("ZEZODED_FABRIC"));

    static final String SMALL = String.join("\n",
            "# controller 0: ports 0, 1 and 3; controller 1: port 1",
            "tci key=100 port=0 controller=0",
            "tci key=101 port=1 controller=0",
            "tci key=110 port=1 controller=1",
            "tci key=103 port=3 controller=0",
            "link tci=100 link=0 remote_cnode=2 remote_tnode=1 remote_port=0 remote_link=0 status=1",
            "link tci=100 link=1 remote_cnode=2 remote_tnode=1 remote_port=0 remote_link=1 status=0 fill=0xff",
            "link tci=101 link=0 remote_cnode=3 remote_tnode=1 remote_port=1 remote_link=0 status=1",
            "link tci=101 link=1 remote_cnode=3 remote_tnode=2 remote_port=1 remote_link=1 status=1",
            "link tci=101 link=2 remote_cnode=3 remote_tnode=3 remote_port=1 remote_link=2 status=1",
            "link tci=110 link=0 remote_cnode=4 remote_tnode=1 remote_port=0 remote_link=0 status=1",
            "route controller=0 host=node1 state=1 info_a=2 info_b=3 info_c=4",
            "via tci=100 info_a=5 info_b=6",
            "hop link=1 info_a=7 info_b=8 info_c=9",
            "via tci=101",
            "hop link=0",
            "hop link=2",
            "route controller=0 host=node3 state=-1",
            "");

    @AfterEach
    void removeFabric() throws IOException {
        Files.deleteIfExists(FABRIC);
    }

    static void fabric(String text) throws IOException {
        Files.writeString(FABRIC, text, StandardCharsets.UTF_8);
    }

    static int[] values(LinkData_kstat l) {
        return new int[] {l.controller_id, l.local_tci_port, l.local_link, l.remote_cnodeid, l.remote_tnodeid,
            l.remote_tci_port, l.remote_link, l.status};
    }

    static String portsAndLinks(LinkData_kstat[] links) {
        StringBuilder b = new StringBuilder();
        for (LinkData_kstat l : links) {
            b.append(l.controller_id).append('/').append(l.local_tci_port).append('/').append(l.local_link).append(' ');
        }
        return b.toString().trim();
    }

    @Test
    void tcisComeAsControllerAndPortInTheLibrarysOrder() throws Exception {
        fabric(SMALL);
        RsmTCIData_kstat[] tcis = DIVizira.getTcis();
        assertNotNull(tcis);
        assertEquals(4, tcis.length);
        int[][] expected = {{0, 0}, {0, 1}, {1, 1}, {0, 3}};
        for (int i = 0; i < 4; i++) {
            assertArrayEquals(expected[i], new int[] {tcis[i].controller_id, tcis[i].portid});
        }
    }

    @Test
    void anEmptyFabricHasNoTcis() throws Exception {
        long mark = NativeLog.mark();
        assertNull(DIVizira.getTcis());
        assertNull(DIVizira.getLinks(-1, 0));
        assertNull(DIVizira.getLinks());
        assertEquals(List.of("No RSM TCIs were found\n", "No RSM TCIs were found\n"), NativeLog.messagesSince(mark));
    }

    @Test
    void linksOfOneControllerOrOneTci() throws Exception {
        fabric(SMALL);
        long mark = NativeLog.mark();
        assertEquals("0/0/0 0/0/1 0/1/0 0/1/1 0/1/2", portsAndLinks(DIVizira.getLinks(-1, 0)));
        assertEquals("0/1/0 0/1/1 0/1/2", portsAndLinks(DIVizira.getLinks(1, 0)));
        assertEquals("1/1/0", portsAndLinks(DIVizira.getLinks(1, 1)));
        assertArrayEquals(new int[] {0, 0, 1, 2, 1, 0, 1, 0}, values(DIVizira.getLinks(0, 0)[1]));
        assertNull(DIVizira.getLinks(3, 0));   // a TCI without links
        assertNull(DIVizira.getLinks(0, 1));   // port 0 only under controller 0
        assertNull(DIVizira.getLinks(-1, -1)); // -1 is no wildcard for the controller
        assertEquals(List.of(), NativeLog.messagesSince(mark));
    }

    @Test
    void routeTowardAHostWithItsTablesAndLinks() throws Exception {
        fabric(SMALL);
        long mark = NativeLog.mark();
        RouteData_kstat route = DIVizira.getRoute("node1.cluster.example", 0);
        assertNotNull(route);
        assertArrayEquals(new int[] {1, 2, 2, 3, 4},
                new int[] {route.route_state, route.route_info_a, route.ntcis, route.route_info_b, route.route_info_c});
        assertEquals(2, route.tcis.length);
        RouteData_kstat_TCI first = route.tcis[0];
        assertArrayEquals(new int[] {5, 6, 1}, new int[] {first.tci_info_a, first.tci_info_b, first.nlinks});
        assertArrayEquals(new int[] {7, 8, 9},
                new int[] {first.links[0].link_info_a, first.links[0].link_info_b, first.links[0].link_info_c});
        assertEquals(2, route.tcis[1].links.length);

        assertEquals("0/0/1 0/1/0 0/1/2", portsAndLinks(DIVizira.getRouteLinks("node1", 0)));
        assertNull(DIVizira.getRoute("node3", 0));      // declared absent
        assertNull(DIVizira.getRoute("node1", 1));      // not a host of controller 1
        assertNull(DIVizira.getRouteLinks("node3", 0));
        assertEquals(List.of(), NativeLog.messagesSince(mark));
    }

    @Test
    void aHostNameOf25CharactersIsRefusedWithAnException() throws Exception {
        fabric(SMALL);
        String refusal = "divizira: name length too long, given = 25 max = 25";
        long mark = NativeLog.mark();
        Exception e = assertThrows(Exception.class, () -> DIVizira.getRoute("n".repeat(25), 0));
        assertEquals(refusal, e.getMessage());
        e = assertThrows(Exception.class, () -> DIVizira.getRouteLinks("n".repeat(25), 0));
        assertEquals(refusal, e.getMessage());
        assertEquals(List.of(refusal, refusal), NativeLog.messagesSince(mark));
        assertNull(DIVizira.getRoute("n".repeat(24), 0)); // accepted, and unknown to the fabric
    }

    /** Four TCIs of controller 0 with `perTci` links each; with routes running over all of them. */
    static String largeFabric(int perTci, boolean routes) {
        StringBuilder b = new StringBuilder();
        for (int t = 0; t < 4; t++) {
            b.append("tci key=").append(t).append(" port=").append(t).append(" controller=0\n");
        }
        for (int t = 0; t < 4; t++) {
            for (int l = 0; l < perTci; l++) {
                b.append("link tci=").append(t).append(" link=").append(l).append(" remote_cnode=").append(l % 7)
                        .append(" remote_tnode=1 remote_port=").append(t).append(" remote_link=").append(l)
                        .append(" status=").append(l % 2).append('\n');
            }
        }
        if (routes) {
            // Each route leaves by all four TCIs, four links each.
            for (int r = 0; r < perTci / 4; r++) {
                b.append("route controller=0 host=h").append(r).append('\n');
                for (int t = 0; t < 4; t++) {
                    b.append("via tci=").append(t).append('\n');
                    for (int j = 0; j < 4; j++) {
                        b.append("hop link=").append(4 * r + j).append('\n');
                    }
                }
            }
        }
        return b.toString();
    }

    @Test
    void allRouteLinksOverAHundredThousandLinks() throws Exception {
        fabric(largeFabric(25_000, true));
        long mark = NativeLog.mark();
        LinkData_kstat[] links = DIVizira.getLinks();
        assertNotNull(links);
        assertEquals(100_000, links.length);
        assertArrayEquals(new int[] {0, 0, 0, 0, 1, 0, 0, 0}, values(links[0]));
        assertArrayEquals(new int[] {0, 3, 24_999, 24_999 % 7, 1, 3, 24_999, 1}, values(links[99_999]));
        String log = NativeLog.since(mark);
        int done = 0;
        for (int at = log.indexOf("DEBUG: link ... done\n"); at >= 0; at = log.indexOf("DEBUG: link ... done\n", at + 1)) {
            done++;
        }
        assertEquals(100_000, done);
    }

    @Test
    void repeatedJoinsOfAHundredThousandLinksDoNotGrowTheNativeHeap() throws Exception {
        // AddressSanitizer holds freed memory back to catch late uses, which the resident size
        // shows; the sanitized build proves releases through the fakes instead.
        assumeTrue(System.getenv("DIVIZIRA_SANITIZED") == null, "resident size says nothing under AddressSanitizer");
        fabric(largeFabric(25_000, false));
        for (int i = 0; i < 2; i++) {
            assertEquals(100_000, DIVizira.getLinks(-1, 0).length);
        }
        long before = residentKiB();
        for (int i = 0; i < 8; i++) {
            assertEquals(100_000, DIVizira.getLinks(-1, 0).length);
        }
        System.gc();
        long grown = residentKiB() - before;
        // A leak of the joined array alone adds 8 x 9 MB to the JVM's own growth (about 30 MB here).
        assertTrue(grown < 70_000, "resident size grew by " + grown + " KiB");
    }

    static long residentKiB() throws IOException {
        for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
            if (line.startsWith("RssAnon:")) {
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
            }
        }
        throw new IllegalStateException("no RssAnon in /proc/self/status");
    }
}
