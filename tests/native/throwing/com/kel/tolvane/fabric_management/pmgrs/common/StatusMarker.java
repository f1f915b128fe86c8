// Test-only: the marker value for which the replacement status classes refuse to be
// constructed, so that a test can make the element of its choice fail.
package com.kel.tolvane.fabric_management.pmgrs.common;

public final class StatusMarker {
    /** Marker of the one argument each status class checks. */
    public static final int MARK = -77;

    private StatusMarker() {
    }
}
