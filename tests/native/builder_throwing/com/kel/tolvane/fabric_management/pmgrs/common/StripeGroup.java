// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class StripeGroup {
    public int group_id;
    public int ntcis;
    /** TCI ids; the library keeps the first four. */
    public int[] tcis;

    public StripeGroup(int group_id, int ntcis, int[] tcis) {
        Refusal.refuse(group_id == BuilderMarker.MARK, "StripeGroup");
        this.group_id = group_id;
        this.ntcis = ntcis;
        this.tcis = tcis;
    }
}
