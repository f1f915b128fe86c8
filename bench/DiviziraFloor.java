import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;

/**
 * The floor the bench compares the library with (native library divizira_floor, built from
 * bench/floor/): the JNI calls and log lines the design makes any implementation pay, and
 * the stand-ins' shares of the same calls, timed apart.
 */
final class DiviziraFloor {
    static {
        System.loadLibrary("divizira_floor");
    }

    private DiviziraFloor() {
    }

    /** initialRsmController's reading of the tree and its log lines, without the store. */
    static native void write(RsmConfiguration configuration);

    /** The store writing the tree fetched by prepareRead (it must not be stored then). */
    static native void writeStandIn();

    /** Fetches the stored configuration of the controller for read and writeStandIn. */
    static native boolean prepareRead(int controller);

    /** getConfigData's building of the Java tree from the records fetched by prepareRead. */
    static native RsmConfiguration read();

    /** The store reading the controller's configuration into records and releasing them. */
    static native void readStandIn(int controller);

    /** Fetches the fabric's links for links(); gives their number. */
    static native int prepareLinks();

    /** getLinks()' ten log lines a link and its array of link objects. */
    static native LinkData_kstat[] links();

    /** The statistics library handing over every link, and their release. */
    static native void linksStandIn();
}
