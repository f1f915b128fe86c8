package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.nio.file.Files;
import java.nio.file.Path;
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
