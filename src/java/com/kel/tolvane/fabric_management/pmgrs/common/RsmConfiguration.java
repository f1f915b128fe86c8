package com.kel.tolvane.fabric_management.pmgrs.common;

/** One controller's configuration, as handed to and returned by DIVizira. */
public class RsmConfiguration {
    public RsmController controller;
    /** TCI ids read by installRsmController and enableRsmController; null means none. */
    public int[] reconfig_tcis;

    public RsmConfiguration(RsmController controller) {
        this.controller = controller;
    }
}
