// Test-only replacement: its constructor counts its calls and throws for the marker value
// (StatusMarker).
package com.kel.tolvane.fabric_management.pmgrs.common;

public class LinkData_kstat {
    public static int constructed;
    public int controller_id;
    public int local_tci_port;
    public int local_link;
    public int remote_cnodeid;
    public int remote_tnodeid;
    public int remote_tci_port;
    public int remote_link;
    public int status;

    public LinkData_kstat(int controller_id, int local_tci_port, int local_link, int remote_cnodeid,
            int remote_tnodeid, int remote_tci_port, int remote_link, int status) {
        constructed++;
        Refusal.refuse(status == StatusMarker.MARK, "LinkData_kstat");
        this.controller_id = controller_id;
        this.local_tci_port = local_tci_port;
        this.local_link = local_link;
        this.remote_cnodeid = remote_cnodeid;
        this.remote_tnodeid = remote_tnodeid;
        this.remote_tci_port = remote_tci_port;
        this.remote_link = remote_link;
        this.status = status;
    }
}
