// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

/** One controller's configuration, as handed to and returned by DIVizira. */
public class RsmConfiguration {
    public RsmController controller;
    /** TCI ids read by installRsmController and enableRsmController; null means none. */
    public int[] reconfig_tcis;

    public RsmConfiguration(RsmController controller) {
        Refusal.refuse(controller.cnodeid == BuilderMarker.SMALL, "RsmConfiguration");
        this.controller = controller;
    }
}
