package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.fail;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.api.Test;

/**
 * validateUser against the real shadow lookup, over the fixture that run_junit_ns.sh
 * hashes with the system's crypt and mounts at /etc/shadow.
 */
class ValidateUserNsTest {
    @BeforeEach
    void insideTheNamespace() throws Exception {
        Namespace.assertInside();
        // The fixture, not the machine's own file, stands at /etc/shadow.
        assertEquals(true, Files.readString(Path.of("/etc/shadow")).contains("\nlockedhash:!$6$"));
    }

    @ParameterizedTest(name = "{0} / \"{1}\" -> {2}")
    @CsvSource(delimiter = '|', emptyValue = "", value = {
        "sha512     | correct horse  | true",
        "sha512     | correct horsf  | false",
        "sha512     | ''             | false",
        "yescrypt   | battery staple | true",
        "yescrypt   | correct horse  | false",
        "umlaut     | p\u00e4sswort  | true",
        "umlaut     | passwort       | false",
        "smile      | p\uD83D\uDE00ss | true",
        "smile      | pss            | false",
        "smile      | p\uD83Dss      | false",
        "nohash     | ''             | false",
        "nohash     | anything       | false",
        "locked     | !              | false",
        "locked     | ''             | false",
        "lockedhash | correct horse  | false",
        "nobody     | correct horse  | false",
        "root       | *              | false",
    })
    void acceptsOnlyTheRightPassword(String user, String password, boolean expected) throws Exception {
        long mark = NativeLog.mark();
        assertEquals(expected, DIVizira.validateUser(user, password));
        assertEquals(List.of(), NativeLog.messagesSince(mark), "validateUser logs nothing");
    }

    /**
     * An existing user whose stored hash is the default yescrypt and an unknown one take the
     * same time, with an ordinary password and with one past crypt's 512-byte limit. The
     * calls alternate, so that a change in the machine's load meets both alike. A load spike
     * can still part two medians; a real difference parts them every time, so the test
     * measures up to three times and fails only when no measurement keeps within the factor.
     */
    @Test
    void timeTellsNoExistingUserFromAnUnknownOne() throws Exception {
        final int attempts = 3;
        String failure = null;
        for (int attempt = 1; attempt <= attempts; attempt++) {
            failure = timingFailure(attempt);
            if (failure == null) {
                return;
            }
        }
        fail(failure + " (in each of " + attempts + " measurements)");
    }

    // One measurement: null when every pair of medians keeps within the factor, or what parted.
    private static String timingFailure(int attempt) throws Exception {
        final int rounds = 21;
        final double factor = 1.3;
        String[] users = {"yescrypt", "nobody"};
        String[] passwords = {"wrong staple", "x".repeat(600)};
        long[][][] nanos = new long[passwords.length][users.length][rounds];
        for (int round = -1; round < rounds; round++) { // round -1 warms up
            for (int p = 0; p < passwords.length; p++) {
                for (int k = 0; k < users.length; k++) {
                    int u = (round & 1) == 0 ? k : users.length - 1 - k; // who goes first alternates
                    long start = System.nanoTime();
                    boolean valid = DIVizira.validateUser(users[u], passwords[p]);
                    long took = System.nanoTime() - start;
                    assertEquals(false, valid);
                    if (round >= 0) {
                        nanos[p][u][round] = took;
                    }
                }
            }
        }
        String failure = null;
        double[] medians = new double[passwords.length];
        for (int p = 0; p < passwords.length; p++) {
            double existing = median(nanos[p][0]) / 1e6, unknown = median(nanos[p][1]) / 1e6;
            double ratio = Math.max(existing, unknown) / Math.min(existing, unknown);
            System.out.printf("validateUser, measurement %d, %d-character password: median %.2f ms existing user,"
                    + " %.2f ms unknown user, ratio %.3f (at most %.1f)%n", attempt, passwords[p].length(), existing,
                    unknown, ratio, factor);
            if (ratio > factor && failure == null) {
                failure = passwords[p].length() + "-character password: ratio " + ratio;
            }
            medians[p] = Math.min(existing, unknown);
        }
        // Each costs one full hash at the default cost, the long password too.
        double ratio = Math.max(medians[0], medians[1]) / Math.min(medians[0], medians[1]);
        System.out.printf("validateUser, measurement %d, long against ordinary password: ratio %.3f (at most %.1f)%n",
                attempt, ratio, factor);
        if (ratio > factor && failure == null) {
            failure = "long against ordinary password: ratio " + ratio;
        }
        return failure;
    }

    private static double median(long[] values) {
        long[] sorted = values.clone();
        Arrays.sort(sorted);
        int n = sorted.length;
        return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }

    @Test
    void userNameOf2048UnitsIsRefused() throws Exception {
        String refusal = "divizira: name length too long, given = 2048 max = 2048";
        long mark = NativeLog.mark();
        Exception e = assertThrows(Exception.class, () -> DIVizira.validateUser("u".repeat(2048), "correct horse"));
        assertEquals(Exception.class, e.getClass());
        assertEquals(refusal, e.getMessage());
        assertEquals(List.of(refusal), NativeLog.messagesSince(mark));
    }
}
