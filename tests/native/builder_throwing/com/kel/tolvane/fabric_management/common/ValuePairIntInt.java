// Test-only replacement: its constructor throws for the marker value (BuilderMarker).
package com.kel.tolvane.fabric_management.common;

import com.kel.tolvane.fabric_management.pmgrs.common.BuilderMarker;
import com.kel.tolvane.fabric_management.pmgrs.common.Refusal;

/** A pair of ints, as the library hands out index/value pairs. */
public class ValuePairIntInt {
    public int first;
    public int second;

    public ValuePairIntInt(int first, int second) {
        Refusal.refuse(second == BuilderMarker.SMALL, "ValuePairIntInt");
        this.first = first;
        this.second = second;
    }
}
