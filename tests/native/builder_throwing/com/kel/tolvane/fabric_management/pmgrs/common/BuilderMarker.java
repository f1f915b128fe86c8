// Test-only: the marker values for which the replacement configuration classes refuse
// to be constructed, so that every construction failure of the builder can be reached.
package com.kel.tolvane.fabric_management.pmgrs.common;

public final class BuilderMarker {
    /** Marker of 32- and 64-bit arguments. */
    public static final int MARK = 0x7EADBEEF;
    /** Marker of arguments that come from 8-bit fields. */
    public static final int SMALL = 254;
    /** RoutingData refuses a routing with exactly this many policies. */
    public static final int POLICIES = 3;

    private BuilderMarker() {
    }
}
