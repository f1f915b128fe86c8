package e2e;

import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Reads back the library's log: run_junit.sh sends the JVM's standard error to a file,
 * and a test takes the messages written between a mark and now.
 */
final class NativeLog {
    static final Pattern STAMP = Pattern.compile(
            "(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                    + "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}: ");

    private NativeLog() {
    }

    static String path() {
        String scratch = System.getenv("DIVIZIRA_TEST_SCRATCH");
        if (scratch == null) {
            throw new IllegalStateException("DIVIZIRA_TEST_SCRATCH is not set: run the test through run_junit.sh");
        }
        return scratch + "/stderr";
    }

    static long mark() throws IOException {
        try (RandomAccessFile f = new RandomAccessFile(path(), "r")) {
            return f.length();
        }
    }

    static String since(long mark) throws IOException {
        try (RandomAccessFile f = new RandomAccessFile(path(), "r")) {
            byte[] bytes = new byte[(int) (f.length() - mark)];
            f.seek(mark);
            f.readFully(bytes);
            return new String(bytes, StandardCharsets.UTF_8);
        }
    }

    /** The messages of the log lines written since the mark, each as the library gave it. */
    static List<String> messagesSince(long mark) throws IOException {
        String text = since(mark);
        List<String> messages = new ArrayList<>();
        Matcher m = STAMP.matcher(text);
        int prevEnd = -1;
        while (m.find()) {
            if (prevEnd < 0) {
                if (m.start() != 0) {
                    throw new AssertionError("text before the first log line: " + text.substring(0, m.start()));
                }
            } else {
                messages.add(text.substring(prevEnd, m.start()));
            }
            prevEnd = m.end();
        }
        if (prevEnd >= 0) {
            messages.add(text.substring(prevEnd));
        } else if (!text.isEmpty()) {
            throw new AssertionError("no log line in: " + text);
        }
        return messages;
    }
}
