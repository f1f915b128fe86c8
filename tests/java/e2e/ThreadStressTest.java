package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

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
import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Random;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.regex.Pattern;
import org.junit.jupiter.api.Test;

/**
 * 16 threads call a mix of every native method at once, failing calls included, for a
 * bounded time. Each thread owns one controller id: every exception it receives must name
 * that id, every log line must come out whole, and nothing may crash.
 */
class ThreadStressTest {
    static final int THREADS = 16;
    static final long MILLIS = Long.getLong("divizira.stress.millis", 4000);

    /** Every message the mix can log, whole. A torn line matches none of them. */
    static final Pattern WHOLE_MESSAGE = Pattern.compile(String.join("|",
            "DIVizira_version version 0\\.1\n",
            "stress thread \\d+ says hello\n",
            "divizira: initialRsmController failed, controller id = \\d+\n",
            "divizira: build_controller failed\n",
            "divizira: Value out of vaild range for uchar \\[cnodeid\\]\n",
            "divizira: Error Getting Configuration for Controller ID \\d+\n",
            "ERROR: enableRsmController failed, controller id = \\d+ with status = \\d+",
            "get NetMember Object Array \n", "get NetMember Object Array \\d+ \n", "finish ExceptionCheck \n",
            "get cnodeid \n", "get hostname \n", "get export_ncslices slice \n", "do ExceptionCheck \\d+ \n",
            "get import_ncslices slice \n", "get comm_ncslice \n", "get comm_offset\n", "get local_offset\n",
            "got local_offset\n", " got_member info ok \n", "divizira: get_uint64_t value = -?\\d+\n",
            "No RSM TCIs were found\n",
            "DIVizira_RSMConfigLocked open failed for /var/hpc/rsm/vuv_odez_door\n"
                    + "DIVizira_RSMConfigLocked is false\n"));

    @Test
    void concurrentCallsKeepTheirOwnMessagesAndLines() throws Exception {
        Files.writeString(Path.of(System.getenv("ZEZODED_FABRIC")), "");
        long mark = NativeLog.mark();
        ConcurrentLinkedQueue<String> problems = new ConcurrentLinkedQueue<>();
        List<Thread> threads = new ArrayList<>();
        long deadline = System.currentTimeMillis() + MILLIS;
        int[] calls = new int[THREADS];
        for (int t = 0; t < THREADS; t++) {
            final int id = t;
            Thread thread = new Thread(() -> {
                try {
                    calls[id] = mix(id, deadline, problems);
                } catch (Throwable e) {
                    problems.add("thread " + id + ": " + e);
                }
            });
            threads.add(thread);
            thread.start();
        }
        for (Thread thread : threads) {
            thread.join();
        }
        assertTrue(problems.isEmpty(), String.join("\n", problems));
        for (int t = 0; t < THREADS; t++) {
            assertTrue(calls[t] > 0, "thread " + t + " made no call");
        }
        for (String message : NativeLog.messagesSince(mark)) {
            assertTrue(WHOLE_MESSAGE.matcher(message).matches(), "torn or unexpected log message: [" + message + "]");
        }
    }

    /** Calls a random mix for this thread's controller until the deadline; returns the number of calls. */
    static int mix(int id, long deadline, ConcurrentLinkedQueue<String> problems) throws Exception {
        Random r = new Random(id);
        boolean exists = false;
        int n = 0;
        String ownId = "controller id = " + id;
        String ownIdQuery = "Controller ID " + id;
        while (System.currentTimeMillis() < deadline) {
            n++;
            int op = r.nextInt(12);
            try {
                switch (op) {
                    case 0:
                        if (!exists) {
                            DIVizira.initialRsmController(id, config(id, 200));
                            exists = true;
                        } else {
                            DIVizira.replaceRsmController(id, config(id, 201));
                        }
                        break;
                    case 1: // refused value: names this controller
                        DIVizira.initialRsmController(id, config(id, 300));
                        problems.add("thread " + id + ": a cnodeid of 300 was accepted");
                        break;
                    case 2:
                        if (exists) {
                            RsmConfiguration c = DIVizira.getConfigData(id);
                            if (c.controller.controller_id != id) {
                                problems.add("thread " + id + " read controller " + c.controller.controller_id);
                            }
                        } else {
                            DIVizira.getConfigData(id);
                            problems.add("thread " + id + ": read a configuration it never wrote");
                        }
                        break;
                    case 3:
                        if (exists) {
                            DIVizira.deleteRsmController(id);
                            exists = false;
                        }
                        break;
                    case 4: {
                        RsmConfiguration list = new RsmConfiguration(null);
                        list.reconfig_tcis = new int[] {id, id + 1};
                        DIVizira.enableRsmController(id, list); // fails with this id when absent
                        if (!exists) {
                            problems.add("thread " + id + ": enabled a configuration it never wrote");
                        }
                        break;
                    }
                    case 5: {
                        int[] ids = DIVizira.getRsmControllers();
                        if (exists && (ids == null || Arrays.stream(ids).noneMatch(x -> x == id))) {
                            problems.add("thread " + id + ": own controller missing from " + Arrays.toString(ids));
                        }
                        break;
                    }
                    case 6:
                        if (!"version 0.1".equals(DIVizira.version())) {
                            problems.add("thread " + id + ": wrong version");
                        }
                        break;
                    case 7:
                        DIVizira.logMessage("stress thread " + id + " says hello\n");
                        break;
                    case 8:
                        DIVizira.getTcis();
                        DIVizira.getLinks();
                        DIVizira.getLinks(-1, id);
                        break;
                    case 9:
                        DIVizira.getRoute("node" + id + ".example", id);
                        DIVizira.getRouteLinks("node" + id, id);
                        break;
                    case 10:
                        if (DIVizira.validateUser("no-such-user-" + id, "secret")) {
                            problems.add("thread " + id + ": a user without an entry was validated");
                        }
                        break;
                    default:
                        if (DIVizira.RSMConfigLocked()) {
                            problems.add("thread " + id + ": a door that does not exist answered true");
                        }
                        break;
                }
            } catch (Exception e) {
                String m = e.getMessage();
                if (e.getClass() != Exception.class || m == null || !(m.contains(ownId) || m.contains(ownIdQuery))) {
                    problems.add("thread " + id + " op " + op + ": foreign or unexpected exception " + e);
                }
            }
        }
        if (exists) {
            DIVizira.deleteRsmController(id);
        }
        return n;
    }

    static RsmConfiguration config(int id, int cnodeid) {
        LinkData[] links = {new LinkData(true, 1, 2, 3), new LinkData(false, 0, 0, 0), new LinkData(true, 4, 5, 6)};
        TCIData[] tcis = {new TCIData(id, 1, 2, true, 0, new ValuePairIntInt[] {new ValuePairIntInt(1, 1)},
                new ValuePairIntInt[] {new ValuePairIntInt(1, 3)}, new int[] {1}, links)};
        RoutingPolicy[] policy = {new RoutingPolicy(1, true, true, false,
                new Route[] {new Route(1, 0, 1, new int[38], Route.BY_TCI, 0, id)})};
        RoutingData routing = new RoutingData(false, tcis, new StripeGroup[] {new StripeGroup(1, 1, new int[4])}, policy);
        NetMember[] members = {new NetMember(1, 10, "m" + id + ".x", new int[] {1}, new int[] {2}, 3, 4, 5),
            new NetMember(2, 11, "n" + id, new int[0], new int[0], 0, 0, 0)};
        return new RsmConfiguration(new RsmController(1, id, id, "ctl" + id + ".example", 7, cnodeid, routing, members));
    }
}
