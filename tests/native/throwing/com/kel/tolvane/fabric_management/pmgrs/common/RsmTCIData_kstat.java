package com.kel.tolvane.fabric_management.pmgrs.common;

/** Test replacement: throws when portid is -77. */
public class RsmTCIData_kstat {
    public static int constructed;
    public int controller_id;
    public int portid;

    public RsmTCIData_kstat(int controller_id, int portid) {
        constructed++;
        if (portid == -77) {
            throw new IllegalStateException("marked RsmTCIData_kstat");
        }
        this.controller_id = controller_id;
        this.portid = portid;
    }
}
