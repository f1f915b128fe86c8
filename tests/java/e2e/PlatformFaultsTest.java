package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import org.junit.jupiter.api.Test;

/**
 * The library against a site's faulty platform library, placed ahead of the stand-ins on
 * the library path as a site would place its own: the JVM must survive it. Each run is a
 * JVM of its own (LD_LIBRARY_PATH is read at its start); its output is echoed, so that
 * run_junit.sh sees any JNI fault line of it.
 */
class PlatformFaultsTest {
    private static String env(String variable) {
        String value = System.getenv(variable);
        if (value == null) {
            throw new IllegalStateException(variable + " is not set: run the test through ctest");
        }
        return value;
    }

    /** The jar a class was loaded from (the console launcher keeps them off java.class.path). */
    private static String jarOf(Class<?> c) {
        try {
            return new File(c.getProtectionDomain().getCodeSource().getLocation().toURI()).getPath();
        } catch (URISyntaxException e) {
            throw new IllegalStateException(e);
        }
    }

    /** Runs PlatformFaultProbe with the broken library's folder first; its output lines. */
    private static List<String> probe(String brokenDir, String... args) throws IOException, InterruptedException {
        List<String> command = new ArrayList<>(List.of(
                env("DIVIZIRA_TEST_JAVA"),
                "-Xcheck:jni", "--enable-native-access=ALL-UNNAMED",
                // A crash report, if any, goes to the scratch folder rather than the working one.
                "-XX:ErrorFile=" + env("DIVIZIRA_TEST_SCRATCH") + File.separator + "hs_err_%p.log",
                "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", jarOf(PlatformFaultProbe.class) + File.pathSeparator + jarOf(DIVizira.class),
                PlatformFaultProbe.class.getName()));
        command.addAll(List.of(args));
        ProcessBuilder pb = new ProcessBuilder(command).redirectErrorStream(true);
        pb.environment().put("LD_LIBRARY_PATH", brokenDir);
        Process p = pb.start();
        String output = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        int status = p.waitFor();
        System.out.println("--- the probe JVM (" + String.join(" ", args) + "), exit " + status + " ---");
        System.out.print(output);
        assertEquals(0, status, "the probe JVM died");
        return List.of(output.split("\n"));
    }

    @Test
    void aLibraryLackingAFunctionFailsTheLoadNamingIt() throws Exception {
        List<String> lines = probe(env("DIVIZIRA_BROKEN_ZEZODED_DIR"), "load");
        assertTrue(lines.stream().anyMatch(l -> l.startsWith("UnsatisfiedLinkError: ")
                && l.contains("libdivizira.so") && l.contains("get_route_links")), String.join("\n", lines));
        assertTrue(lines.contains("the JVM survived"));
    }

    @Test
    void aTreeWithACountAndNoArrayFailsGetConfigDataWithItsException() throws Exception {
        // Controller 1 of the broken library holds two members and a NULL member array.
        List<String> lines = probe(env("DIVIZIRA_BROKEN_TRSMCONF_DIR"), "config", "1");
        String text = "divizira: Error Building Java Configuration for Controller ID 1\n";
        assertTrue(lines.contains("exception: java.lang.Exception: " + text.replace("\n", "\\n")),
                String.join("\n", lines));
        assertTrue(lines.contains("the JVM survived"));
    }

    @Test
    void anExceptionThrownFromAPlatformCallIsThatCallsFailure() throws Exception {
        List<String> lines = probe(env("DIVIZIRA_THROWING_ZEZODED_DIR"), "links");
        assertTrue(lines.contains("links: null"), String.join("\n", lines));
        assertTrue(lines.stream().anyMatch(
                l -> l.endsWith(": divizira: platform call get_all_route_links threw an exception")));
        assertTrue(lines.contains("the JVM survived"));
    }

    @Test
    void aPlatformCallThatBlocksEverySignalHasTheMaskRestored() throws Exception {
        List<String> lines = probe(env("DIVIZIRA_BLOCKING_TRSMCONF_DIR"), "config", "1");
        assertTrue(lines.contains("no exception"), String.join("\n", lines));
        assertTrue(lines.stream().anyMatch(
                l -> l.endsWith(": divizira: platform call trsm_get_config changed the signal mask")));
        assertTrue(lines.contains("null checks caught: 200"));
        assertTrue(lines.contains("the JVM survived"));
    }

    @Test
    void aPlatformCallThatChangesTheRoundingHasItPutBack() throws Exception {
        List<String> lines = probe(env("DIVIZIRA_ROUNDING_TRSMCONF_DIR"), "config", "1");
        assertTrue(lines.contains("no exception"), String.join("\n", lines));
        assertTrue(lines.stream().anyMatch(
                l -> l.endsWith(": divizira: platform call trsm_get_config changed the floating-point control")));
        // Rounding upward, left in place, gives 0.33333333333333337 (x86-64's -Xcheck:jni
        // puts MXCSR back itself, with a VM warning that fails the run).
        assertTrue(lines.contains("one third: 0.3333333333333333"), String.join("\n", lines));
        assertTrue(lines.contains("the JVM survived"));
    }
}
