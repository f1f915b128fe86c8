package e2e;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The private mount namespace of run_junit_ns.sh: a test checks that it runs inside it
 * before it writes under /var.
 */
final class Namespace {
    private Namespace() {
    }

    static void assertInside() {
        String marker = System.getenv("DIVIZIRA_NS_MARKER");
        assertTrue(marker != null && Files.exists(Path.of(marker)),
                "not inside the test mount namespace: run this class through run_junit_ns.sh");
    }

    /** A path from the environment that run_junit_ns.sh sets. */
    static String tool(String variable) {
        String value = System.getenv(variable);
        assertTrue(value != null && Files.isExecutable(Path.of(value)), variable + " names no program");
        return value;
    }
}
