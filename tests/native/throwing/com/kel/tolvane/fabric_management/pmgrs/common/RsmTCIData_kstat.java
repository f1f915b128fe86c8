// Test-only replacement: its constructor counts its calls and throws for the marker value
// (StatusMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class RsmTCIData_kstat {
    public static int constructed;
    public int controller_id;
    public int portid;

    public RsmTCIData_kstat(int controller_id, int portid) {
        constructed++;
        Refusal.refuse(portid == StatusMarker.MARK, "RsmTCIData_kstat");
        this.controller_id = controller_id;
        this.portid = portid;
    }
}
