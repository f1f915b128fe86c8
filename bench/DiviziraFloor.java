import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;

/**
 * The floor the bench compares the library with (native library divizira_floor, built from
 * bench/floor/): the JNI calls and log lines the design makes any implementation pay, alone
 * and followed or preceded by the platform stand-ins' calls that the library's method makes.
 */
final class DiviziraFloor {
    static {
        System.loadLibrary("divizira_floor");
    }

    private DiviziraFloor() {
    }

    /** initialRsmController's reading of the tree and its log lines. */
    static native void write(RsmConfiguration configuration);

    /** write(), then the store writing the records fetched by prepareRead (none may be stored). */
    static native void writeThroughStore(RsmConfiguration configuration);

    /** Fetches the stored configuration of the controller for read and writeThroughStore. */
    static native boolean prepareRead(int controller);

    /** getConfigData's building of the Java tree from the records fetched by prepareRead. */
    static native RsmConfiguration read();

    /** read() on the records the store gives for the controller, released after. */
    static native RsmConfiguration readThroughStore(int controller);

    /** Fetches the fabric's links for links(); gives their number. */
    static native int prepareLinks();

    /** getLinks()' ten log lines a link and its array of link objects. */
    static native LinkData_kstat[] links();

    /** links() on the links the statistics library hands over, released after. */
    static native LinkData_kstat[] linksThroughStandIn();
}
