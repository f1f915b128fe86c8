package com.kel.tolvane.fabric_management.pmgrs.common;

/** One TCI in use: the two values that select it in DIVizira.getLinks(portid, controller_id). */
public class RsmTCIData_kstat {
    public int controller_id;
    public int portid;

    public RsmTCIData_kstat(int controller_id, int portid) {
        this.controller_id = controller_id;
        this.portid = portid;
    }
}
