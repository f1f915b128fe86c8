package e2e;

import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;

/**
 * The application's side of PlatformFaultsTest, run in a JVM of its own whose library path
 * puts a broken platform library ahead of the stand-ins. It prints what the calls gave, one
 * line each, and ends normally if the JVM survived them.
 */
public final class PlatformFaultProbe {
    private PlatformFaultProbe() {
    }

    public static void main(String[] args) {
        try {
            if (args[0].equals("load")) {
                System.out.println("loaded: " + DIVizira.version());
            } else if (args[0].equals("links")) {
                Object[] links = DIVizira.getLinks();
                System.out.println("links: " + (links == null ? "null" : Integer.toString(links.length)));
            } else if (args[0].equals("config")) {
                try {
                    DIVizira.getConfigData(Integer.parseInt(args[1]));
                    System.out.println("no exception");
                } catch (Exception e) {
                    // Its line ends shown as \n, so that the whole text stands on one line.
                    System.out.println("exception: " + e.getClass().getName() + ": "
                            + e.getMessage().replace("\n", "\\n"));
                }
            }
        } catch (UnsatisfiedLinkError e) {
            System.out.println("UnsatisfiedLinkError: " + e.getMessage());
        }
        exerciseSignals();
        // Computed at run time on this thread, with the rounding the JVM expects.
        double one = Double.parseDouble("1");
        System.out.println("one third: " + one / 3.0);
        System.out.println("the JVM survived");
    }

    private static int lengthOf(int[] array) {
        return array.length;
    }

    /**
     * Work that needs the JVM's own signals on this thread: compiled code's implicit null
     * checks (SIGSEGV) and a collection's safepoint. A thread whose signals a platform call
     * left blocked dies here.
     */
    private static void exerciseSignals() {
        int[] array = new int[1];
        int caught = 0;
        for (int i = 0; i < 200_000; i++) {
            try {
                lengthOf(i % 1000 == 999 ? null : array);
            } catch (NullPointerException e) {
                caught++;
            }
        }
        System.gc();
        System.out.println("null checks caught: " + caught);
    }
}
