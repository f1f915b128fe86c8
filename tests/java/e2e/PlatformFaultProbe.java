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
        System.out.println("the JVM survived");
    }
}
