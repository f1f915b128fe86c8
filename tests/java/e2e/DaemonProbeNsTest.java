package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.time.Duration;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;

/** RSMConfigLocked at the fixed door path, against the stand-in daemon. */
class DaemonProbeNsTest {
    static final String DOOR = "/var/hpc/rsm/vuv_odez_door";
    static final String OPENED = "DIVizira_RSMConfigLocked file " + DOOR + " opened\n";
    static final String IS_TRUE = "DIVizira_RSMConfigLocked is true\n";
    static final String EXITED = "DIVizira_RSMConfigLocked vuv_odez server exited\nDIVizira_RSMConfigLocked is false\n";
    static final String NOT_A_DOOR = "DIVizira_RSMConfigLocked " + DOOR + " is not a door\nDIVizira_RSMConfigLocked is false\n";
    static final String OPEN_FAILED = "DIVizira_RSMConfigLocked open failed for " + DOOR + "\nDIVizira_RSMConfigLocked is false\n";

    private final List<Process> daemons = new ArrayList<>();

    @BeforeEach
    void cleanDoorFolder() throws Exception {
        Namespace.assertInside();
        Path door = Path.of(DOOR);
        if (Files.isDirectory(door)) {
            Files.delete(door);
        }
        Files.deleteIfExists(door);
        Files.createDirectories(door.getParent());
    }

    @AfterEach
    void stopDaemons() throws Exception {
        for (Process p : daemons) {
            p.destroyForcibly();
            p.waitFor(10, TimeUnit.SECONDS);
        }
    }

    /** Starts the daemon at the door path; returns once it serves the socket. */
    private Process startDaemon(String... options) throws Exception {
        List<String> command = new ArrayList<>();
        command.add(Namespace.tool("DIVIZIRA_DOORD"));
        command.addAll(List.of(options));
        command.add(DOOR);
        Process p = new ProcessBuilder(command).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        daemons.add(p);
        BufferedReader out = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.US_ASCII));
        String pid = assertTimeoutPreemptively(Duration.ofSeconds(10), out::readLine,
                "the daemon printed no pid line within 10 s");
        assertNotNull(pid, "the daemon exited before it served the door");
        assertEquals(p.pid(), Long.parseLong(pid.trim()));
        return p;
    }

    private static void stop(Process p) throws Exception {
        p.destroy(); // SIGTERM
        assertTrue(p.waitFor(10, TimeUnit.SECONDS), "the daemon did not stop on SIGTERM");
        assertEquals(0, p.exitValue());
    }

    private static void assertProbe(boolean expected, String... lines) throws Exception {
        long mark = NativeLog.mark();
        assertEquals(expected, DIVizira.RSMConfigLocked());
        assertEquals(List.of(lines), NativeLog.messagesSince(mark));
    }

    @Test
    void trueWhileTheDaemonServesAndFalseAfterItStopped() throws Exception {
        Process daemon = startDaemon();
        assertProbe(true, OPENED, IS_TRUE);
        assertProbe(true, OPENED, IS_TRUE);
        stop(daemon);
        assertTrue(Files.exists(Path.of(DOOR)), "the stopped daemon leaves its socket file");
        assertProbe(false, OPENED, EXITED);

        // A restart takes over the stale socket file.
        daemon = startDaemon();
        assertProbe(true, OPENED, IS_TRUE);
        stop(daemon);
        assertProbe(false, OPENED, EXITED);
    }

    @Test
    void daemonThatRemovesItsDoorLeavesNoFile() throws Exception {
        Process daemon = startDaemon("--unlink-on-exit");
        assertProbe(true, OPENED, IS_TRUE);
        stop(daemon);
        assertFalse(Files.exists(Path.of(DOOR)));
        assertProbe(false, OPEN_FAILED);
    }

    @Test
    void plainFileOrFolderIsNotADoor() throws Exception {
        Files.writeString(Path.of(DOOR), "not a door\n");
        assertProbe(false, OPENED, NOT_A_DOOR);
        Files.delete(Path.of(DOOR));
        Files.createDirectory(Path.of(DOOR));
        assertProbe(false, OPENED, NOT_A_DOOR);
    }

    @Test
    void missingFileCannotBeOpened() throws Exception {
        assertProbe(false, OPEN_FAILED);
        Files.delete(Path.of(DOOR).getParent());
        assertProbe(false, OPEN_FAILED);
    }
}
