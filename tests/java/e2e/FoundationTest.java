package e2e;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.util.List;
import org.junit.jupiter.api.Test;

/** The library loads through System.loadLibrary and answers as the application calls it. */
class FoundationTest {
    @Test
    void versionReturnsAndLogsTheVersionText() throws Exception {
        long mark = NativeLog.mark();
        assertEquals("version 0.1", DIVizira.version());
        assertEquals(List.of("DIVizira_version version 0.1\n"), NativeLog.messagesSince(mark));
    }

    @Test
    void logMessageLogsTheTextAsGiven() throws Exception {
        long mark = NativeLog.mark();
        DIVizira.logMessage("from Java: 100% done, %d stays\n");
        assertEquals(List.of("from Java: 100% done, %d stays\n"), NativeLog.messagesSince(mark));
    }

    @Test
    void tooLongTextIsRefusedWithAnException() throws Exception {
        long mark = NativeLog.mark();
        String refusal = "divizira: name length too long, given = 256 max = 256";
        Exception e = assertThrows(Exception.class, () -> DIVizira.logMessage("x".repeat(256)));
        assertEquals(Exception.class, e.getClass());
        assertEquals(refusal, e.getMessage());
        assertEquals(List.of(refusal, refusal), NativeLog.messagesSince(mark));
    }
}
