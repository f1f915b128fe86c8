package com.kel.tolvane.fabric_management.tvrsmp;

import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RouteData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmTCIData_kstat;

/**
 * Native peer of libdivizira. Every method runs on the calling thread; failures of the
 * configuration commands and queries arrive as java.lang.Exception, the status queries
 * answer null instead (see the library's log on standard error for the reason).
 */
public final class DIVizira {
    static {
        System.loadLibrary("divizira");
    }

    private DIVizira() {
    }

    public static native void initialRsmController(int controllerId, RsmConfiguration configuration) throws Exception;

    public static native void replaceRsmController(int controllerId, RsmConfiguration configuration) throws Exception;

    /** Reads the TCI id list from {@code configuration.reconfig_tcis}. */
    public static native void installRsmController(int controllerId, RsmConfiguration configuration) throws Exception;

    /** Reads the TCI id list from {@code configuration.reconfig_tcis}. */
    public static native void enableRsmController(int controllerId, RsmConfiguration configuration) throws Exception;

    public static native void deleteRsmController(int controllerId) throws Exception;

    public static native int[] getRsmControllers() throws Exception;

    public static native RsmConfiguration getConfigData(int controllerId) throws Exception;

    public static native RsmTCIData_kstat[] getTcis();

    public static native LinkData_kstat[] getLinks();

    /** @param tciPortId the port id of one TCI, or -1 for every TCI of the controller */
    public static native LinkData_kstat[] getLinks(int tciPortId, int controllerId);

    public static native RouteData_kstat getRoute(String hostname, int controllerId) throws Exception;

    public static native LinkData_kstat[] getRouteLinks(String hostname, int controllerId) throws Exception;

    public static native boolean RSMConfigLocked() throws Exception;

    public static native boolean validateUser(String user, String password) throws Exception;

    public static native String version();

    public static native void logMessage(String text) throws Exception;
}
