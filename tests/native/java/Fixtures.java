// Test-only helpers of the native tests (default package, found on the test class path).
public final class Fixtures {
    private Fixtures() {
    }

    /** A string of n copies of c. */
    public static String repeat(char c, int n) {
        return String.valueOf(c).repeat(n);
    }
}
