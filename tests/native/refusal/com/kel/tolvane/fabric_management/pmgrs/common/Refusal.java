// Test-only: how a replacement class refuses to be constructed, compiled into both jars of
// replacements (../throwing and ../builder_throwing), each of which has its own markers.
package com.kel.tolvane.fabric_management.pmgrs.common;

public final class Refusal {
    private Refusal() {
    }

    public static void refuse(boolean marked, String what) {
        if (marked) {
            throw new IllegalStateException("marked " + what);
        }
    }
}
